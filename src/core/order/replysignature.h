// The signature an order server may append to its reply, and the check a
// build with a signing key makes before it decodes anything.
//
// A signed reply is the reply as it always was, followed by a trailer at its
// very end that binds it to the query it answers and to a time:
//
//   every byte of the reply | query (UTF-8) | query size (2 bytes) |
//   expiry (8 bytes, seconds since 1970 UTC) | "ORVSIG02" | Ed25519 signature (64 bytes)
//
// The query is the tag's fields as the program asks for them,
// "PROCESS/ID/CODE/SERVER" (the code empty for a tag without one); numbers are
// big-endian. The signature covers every byte before "ORVSIG02", so a server
// can make it with any Ed25519 signer (openssl pkeyutl -sign -rawin). Readers
// of the reply stop after the last product record (or after an error answer)
// and never see the trailer, so a signed reply stays readable by builds
// without a key.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct OrderTag;

namespace ReplySignature {

inline constexpr char TrailerMagic[] = "ORVSIG02";
// The trailer of earlier builds, which bound the bytes to nothing.
inline constexpr char UnboundMagic[] = "ORVSIG01";
constexpr qsizetype MagicSize = 8;
constexpr qsizetype SignatureSize = 64;
// The trailer without its query.
constexpr qsizetype FixedTrailerSize = 2 + 8 + MagicSize + SignatureSize;
constexpr qsizetype MaxQuerySize = 1024;

// Whether this build can make and check signatures (it needs libcrypto).
bool available();

// The query a reply answers, from the tag's fields.
QString query(const QString &process, const QString &id, const QString &code, const QString &server);
QString query(const OrderTag &tag);

struct Binding {
    QString query;
    QDateTime expires; // the reply is refused from this time on
};

struct Checked {
    QByteArray body; // the signed reply without the trailer; empty when refused
    QString refusal; // why the reply was refused, for the log; empty when it holds
    bool accepted() const { return refusal.isEmpty(); }
};

// Checks a whole reply against a public key (Ed25519, PEM), the query it was
// asked with and the time now. The refusal never quotes the query: it holds
// the access code.
Checked check(const QByteArray &reply, const QByteArray &publicKeyPem, const QString &query, const QDateTime &now);

// The body followed by its trailer for binding, signed with a private key
// (Ed25519, PEM).
bool sign(const QByteArray &body, const Binding &binding, const QByteArray &privateKeyPem, QByteArray *signedReply,
          QString *error);

// A new key pair, both halves in PEM.
bool generateKeyPair(QByteArray *privateKeyPem, QByteArray *publicKeyPem, QString *error);

// The public key order replies must be signed with: the build's
// (ORDER_SIGNING_KEY), empty when the build has none and replies are taken as
// they come. A test may set another for the running process.
QByteArray orderSigningKey();
void setOrderSigningKey(const QByteArray &publicKeyPem);

} // namespace ReplySignature
