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

inline QByteArray signedWith(const QByteArray &body, const QByteArray &privateKey)
{
    QByteArray reply;
    QString error;
    if (!ReplySignature::sign(body, privateKey, &reply, &error))
        qFatal("cannot sign: %s", qPrintable(error));
    return reply;
}
