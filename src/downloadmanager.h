// The main window: owns the order, its products and everything that lives for
// the whole run.
#pragma once

#include "ordertag.h"

#include <QMainWindow>

class DownloadManager : public QMainWindow
{
    Q_OBJECT

public:
    explicit DownloadManager(QWidget *parent = nullptr);
    ~DownloadManager() override;

    const OrderTag &tag() const { return orderTag; }

public slots:
    void queryServers();

private:
    OrderTag orderTag;
};
