// Builds an order reply from a folder that holds one sub-folder per product,
// the files of each product inside it.
#pragma once

#include "core/order/orderreply.h"

#include <QByteArray>
#include <QMap>
#include <QString>

struct OrderOptions {
    QString baseUrl;          // the files are at baseUrl/<product folder>/<file>
    int blockSize = 1 << 20;
    bool skinEnabled = false;
    // "<product>/<file>" -> properties ("file_id", "desc", ...)
    QMap<QString, QMap<QString, QString>> properties;
    // "<product>" -> its second text
    QMap<QString, QString> extraTexts;
};

// Reads the side file "order.json" of dir when it is there:
//   {"products": {"Game": {"extra": "...",
//                          "files": {"setup.exe": {"file_id": "101", "desc": "Installer"}}}}}
bool readOrderSideFile(const QString &dir, OrderOptions *options, QString *error);

// The whole reply; false with a reason when the folder cannot be read.
bool buildOrderReply(const QString &dir, const OrderOptions &options, QByteArray *reply, QString *error);

QByteArray buildErrorReply(const OrderReply::ErrorAnswer &answer);
