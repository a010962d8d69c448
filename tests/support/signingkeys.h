// Key pairs and signed replies for the tests of signed order replies.
#pragma once

#include "core/order/replysignature.h"

#include <QByteArray>
#include <QString>

struct KeyPair {
    QByteArray privateKey, publicKey;
};

inline KeyPair newKeyPair()
{
    KeyPair pair;
    QString error;
    if (!ReplySignature::generateKeyPair(&pair.privateKey, &pair.publicKey, &error))
        qFatal("no key pair: %s", qPrintable(error));
    return pair;
}

// The query of the tag the tests give their windows.
inline QString testQuery()
{
    return ReplySignature::query(QStringLiteral("ORV"), QStringLiteral("12345678"), QStringLiteral("AB12CD34"),
                                 QStringLiteral("0001"));
}

// body signed for query, valid for a day unless expires says otherwise.
inline QByteArray signedWith(const QByteArray &body, const QByteArray &privateKey, const QString &query = testQuery(),
                             const QDateTime &expires = QDateTime::currentDateTimeUtc().addDays(1))
{
    QByteArray reply;
    QString error;
    if (!ReplySignature::sign(body, {query, expires}, privateKey, &reply, &error))
        qFatal("cannot sign: %s", qPrintable(error));
    return reply;
}
