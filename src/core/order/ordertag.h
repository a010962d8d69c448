// The order tag: which order this copy of the program delivers.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct OrderTag {
    QString process; // "ORV" or "VEMA"; selects the fields that follow
    QString id;
    QString code;    // the order's access code: never logged
    QString server;

    bool operator==(const OrderTag &other) const
    {
        return process == other.process && id == other.id && code == other.code && server == other.server;
    }
};

// The fields of a tag window, without logging. Reads stop at the first length
// that runs past the window; that field and every later one stay empty.
OrderTag parseOrderTag(QByteArrayView window);

// The bytes the order system writes into a tag window for this tag.
QByteArray serializeOrderTag(const OrderTag &tag);

// The tag in window, its fields logged with the code masked.
OrderTag readOrderTag(QByteArrayView window);
// The same over the running executable's own tag window.
OrderTag readOrderTag();

// What the lock that keeps a second copy out is named after: the tag's
// process and id (every copy of one order shares it), else, untagged, the
// executable's path.
QByteArray instanceLockKey(const OrderTag &tag, const QString &applicationFilePath);
