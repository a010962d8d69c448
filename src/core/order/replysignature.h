// The signature an order server may append to its reply, and the check a
// build with a signing key makes before it decodes anything.
//
// A signed reply is the reply as it always was, followed by a fixed trailer at
// its very end:
//
//   every byte of the reply | "ORVSIG01" (8 bytes) | Ed25519 signature (64 bytes)
//
// The signature covers every byte before the trailer, so a server can make it
// with any Ed25519 signer (openssl pkeyutl -sign -rawin). Readers of the reply
// stop after the last product record (or after an error answer) and never see
// the trailer, so a signed reply stays readable by builds without a key.
#pragma once

#include <QByteArray>
#include <QString>

namespace ReplySignature {

inline constexpr char TrailerMagic[] = "ORVSIG01";
constexpr qsizetype MagicSize = 8;
constexpr qsizetype SignatureSize = 64;
constexpr qsizetype TrailerSize = MagicSize + SignatureSize;

// Whether this build can make and check signatures (it needs libcrypto).
bool available();

struct Checked {
    QByteArray body; // the signed bytes without the trailer; empty when refused
    QString refusal; // why the reply was refused, for the log; empty when it holds
    bool accepted() const { return refusal.isEmpty(); }
};

// Checks a whole reply against a public key (Ed25519, PEM).
Checked check(const QByteArray &reply, const QByteArray &publicKeyPem);

// The body followed by its trailer, signed with a private key (Ed25519, PEM).
bool sign(const QByteArray &body, const QByteArray &privateKeyPem, QByteArray *signedReply, QString *error);

// A new key pair, both halves in PEM.
bool generateKeyPair(QByteArray *privateKeyPem, QByteArray *publicKeyPem, QString *error);

// The public key order replies must be signed with: the build's
// (ORDER_SIGNING_KEY), empty when the build has none and replies are taken as
// they come. A test may set another for the running process.
QByteArray orderSigningKey();
void setOrderSigningKey(const QByteArray &publicKeyPem);

} // namespace ReplySignature
