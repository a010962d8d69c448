// What the statistics server hears about a file of an order: that it began
// anew, and that a download brought its last block. The transfer only says
// what happened; the file id and the order id are known here.
#pragma once

#include <QObject>
#include <QString>

class FileTransfer;

class StatsNotices : public QObject
{
    Q_OBJECT

public:
    // Notices for transfer's file, known to the server as fileId; a file
    // without an id (0) sends none.
    StatsNotices(const FileTransfer *transfer, qint64 fileId, QObject *parent = nullptr);

    // The order each notice names from now on.
    void setOrderId(const QString &id) { orderId = id; }

private:
    void send(const char *event, const char *logText) const;

    qint64 fileId = 0;
    QString orderId;
};
