// The main window: owns the order, its products and everything that lives for
// the whole run.
#pragma once

#include "ordertag.h"

#include <QMainWindow>

class DownloadManager : public QMainWindow
{
    Q_OBJECT
    // Files read the order id for their statistics from their parent.
    Q_PROPERTY(QString orderId READ orderId CONSTANT)

public:
    enum QueryErrors {
        UNKNOWN_ERROR = 0,
        INVALID_ID = 1,
        DOWNLOAD_EXPIRED = 2,
        CANCELED_ORDER = 3,
        BLOCKED_DLM = 4,
        CUSTOM_ERROR = 65535,
    };
    enum DownloadErrors {
        NOT_ENOUGH_SPACE_ON_DEVICE = 4097,
        CANCELED_LAUNCH = 8192,
    };

    explicit DownloadManager(QWidget *parent = nullptr);
    ~DownloadManager() override;

    const OrderTag &tag() const { return orderTag; }
    QString orderId() const { return orderTag.id; }

public slots:
    void queryServers();

private:
    OrderTag orderTag;
};
