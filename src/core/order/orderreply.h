// The order server's answer: a data stream (the 4.6 form, big-endian) that
// starts with a magic word and then holds either an error answer or the order
// with its product and file records.
#pragma once

#include "core/order/ordertag.h"

#include <QDataStream>
#include <QString>

namespace OrderReply {

inline const QString OrderMagic = QStringLiteral("ORVDLM");
inline const QString ErrorMagic = QStringLiteral("ORVERR");
constexpr qint64 CustomError = 65535;

// Every stream of the order protocol uses this form.
void prepare(QDataStream &stream);

struct Head {
    QString magic;
    qint64 reserved = 0;
    static Head read(QDataStream &in);
    void write(QDataStream &out) const;
};

struct ErrorAnswer {
    qint64 code = 0;
    qint64 shownCode = 0; // the custom error's own fields
    QString title;
    QString text;
    static ErrorAnswer read(QDataStream &in);
    void write(QDataStream &out) const;
};

// What the user is told for an error answer.
struct Message {
    QString title;
    QString text;
    QString informativeText;
};
Message messageFor(const ErrorAnswer &answer);

struct OrderHead {
    bool skinEnabled = false;
    QString unused;
    quint64 productCount = 0;
    static OrderHead read(QDataStream &in);
    void write(QDataStream &out) const;
};

struct ProductRecord {
    QString name;
    qint64 size = 0;
    QString extraText;
    quint64 fileCount = 0;
    static ProductRecord read(QDataStream &in);
    void write(QDataStream &out) const;
};

// Whether a record loop may go on: a cut or hostile reply must not build
// millions of empty rows from a count it does not hold.
bool canReadMore(const QDataStream &in);

// The query address for a tag at the order server's base address
// ("https://host[:port]"); empty for a kind other than ORV and VEMA. With
// maskCode the access code is shown as asterisks (for the log).
QString queryAddress(const OrderTag &tag, const QString &base, bool maskCode = false);

} // namespace OrderReply
