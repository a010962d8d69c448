#include "core/order/replysignature.h"

// ORVANE_ORDER_SIGNING_KEY: the build's public key in PEM, or "" (generated
// from ORDER_SIGNING_KEY by cmake/ordersigningkey.cmake).
#include "ordersigningkey.h"

#include "core/order/ordertag.h"

#include <QStringList>
#include <QtEndian>

#include <memory>
#include <optional>

#if defined(ORVANE_HAVE_LIBCRYPTO)
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#endif

namespace ReplySignature {

namespace {

std::optional<QByteArray> &keyOverride()
{
    // Created on first use, so it does not depend on the order in which statics are set up. The
    // optional tells "not set" from a key set to empty bytes.
    static std::optional<QByteArray> key;
    return key;
}

} // namespace

QByteArray orderSigningKey()
{
    // A key that was set wins even when it is empty.
    if (keyOverride())
        return *keyOverride();
    return QByteArray(ORVANE_ORDER_SIGNING_KEY);
}

void setOrderSigningKey(const QByteArray &publicKeyPem)
{
    keyOverride() = publicKeyPem;
}

QString query(const QString &process, const QString &id, const QString &code, const QString &server)
{
    // Signer and checker must build the same text, as check compares it byte for byte. An empty
    // field keeps its slash: VEMA, 42, no code and s1 give "VEMA/42//s1".
    return QStringList{process, id, code, server}.join(QLatin1Char('/'));
}

QString query(const OrderTag &tag)
{
    return query(tag.process, tag.id, tag.code, tag.server);
}

#if defined(ORVANE_HAVE_LIBCRYPTO)

namespace {

// These deleters let every early return below release its libcrypto objects.
struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct BioDeleter {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

// Only Ed25519: a key of another type in the build or on the command line is
// a mistake, never a reason to check with something weaker.
Key readKey(const QByteArray &pem, bool privateKey)
{
    // The BIO reads from pem's own memory without copying, so pem has to outlive it.
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return {};
    Key key(privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                       : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return {};
    return key;
}

QByteArray written(BIO *bio)
{
    char *data = nullptr;
    // The pointer leads into the BIO's buffer, so the bytes are copied before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

} // namespace

bool available()
{
    return true;
}

Checked check(const QByteArray &reply, const QByteArray &publicKeyPem, const QString &query, const QDateTime &now)
{
    const Key key = readKey(publicKeyPem, false);
    if (!key)
        return {{}, QStringLiteral("the signing key is no Ed25519 public key")};
    // Positions are counted from the end, as the body's length is not known yet. For a reply
    // shorter than signature and magic this is negative, which the next line turns into an empty
    // magic.
    const qsizetype magicAt = reply.size() - SignatureSize - MagicSize;
    const QByteArray magic = magicAt >= 0 ? reply.mid(magicAt, MagicSize) : QByteArray();
    // Tested before the current magic so that the earlier form gets its own message.
    if (magic == QByteArray(UnboundMagic, MagicSize))
        return {{}, QStringLiteral("the reply's signature is of an earlier form, bound to no order")};
    if (reply.size() < FixedTrailerSize || magic != QByteArray(TrailerMagic, MagicSize))
        return {{}, QStringLiteral("the reply carries no signature")};
    const auto *bytes = reinterpret_cast<const unsigned char *>(reply.constData());
    // For a body of 100 bytes and a query of 15, magicAt is 125, the length stands at 115, the
    // expiry time at 117, and bodySize comes to 125 - 10 - 15 = 100. The length is not verified
    // yet at this point: 200 in its place would give -85, which is turned down below.
    const qsizetype querySize = qFromBigEndian<quint16>(bytes + magicAt - 10);
    const qsizetype bodySize = magicAt - 10 - querySize;
    if (bodySize < 0)
        return {{}, QStringLiteral("the reply's signature trailer is damaged")};
    Context context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; for the same reason the data is
    // verified in one call, not in pieces.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {{}, QStringLiteral("the signature cannot be checked")};
    if (EVP_DigestVerify(context.get(), bytes + magicAt + MagicSize, size_t(SignatureSize), bytes, size_t(magicAt)) != 1)
        return {{}, QStringLiteral("the signature does not match the reply and the signing key")};
    // Signed, so made by the order server: now whether for this query and still.
    if (reply.mid(bodySize, querySize) != query.toUtf8())
        return {{}, QStringLiteral("the reply was made for another order")};
    // The expiry time is used only after the signature has matched. The second it names already
    // counts as expired.
    const qint64 expires = qFromBigEndian<qint64>(bytes + magicAt - 8);
    if (now.toSecsSinceEpoch() >= expires) {
        return {{}, QStringLiteral("the reply expired at %1")
                        .arg(QDateTime::fromSecsSinceEpoch(expires, Qt::UTC).toString(Qt::ISODate))};
    }
    // Only the body is handed back, so the trailer never reaches whoever parses the order.
    return {reply.left(bodySize), {}};
}

bool sign(const QByteArray &body, const Binding &binding, const QByteArray &privateKeyPem, QByteArray *signedReply,
          QString *error)
{
    const Key key = readKey(privateKeyPem, true);
    if (!key) {
        *error = QStringLiteral("not an Ed25519 private key in PEM");
        return false;
    }
    const QByteArray query = binding.query.toUtf8();
    // The query's length has to fit the 2 bytes it is stored in, and an invalid time has no
    // seconds to store.
    if (query.size() > MaxQuerySize || !binding.expires.isValid()) {
        *error = QStringLiteral("no query of at most %1 bytes or no expiry time").arg(MaxQuerySize);
        return false;
    }
    QByteArray bound = body + query;
    bound.resize(bound.size() + 10);
    // Taken after the resize, which may move the buffer; the append of the magic may move it
    // again, so both numbers are written before that. The length fills bytes 0 and 1, the time
    // bytes 2 to 9.
    auto *end = reinterpret_cast<unsigned char *>(bound.data() + bound.size() - 10);
    qToBigEndian<quint16>(quint16(query.size()), end);
    qToBigEndian<qint64>(binding.expires.toSecsSinceEpoch(), end + 2);
    bound += QByteArray(TrailerMagic, MagicSize);
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    // Goes in as the room available and comes back as the length written, which is compared with
    // SignatureSize at the end.
    size_t size = size_t(signature.size());
    Context context(EVP_MD_CTX_new());
    // bound already ends with the magic, but the size passed leaves it out, to match the range
    // that check verifies.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(bound.constData()),
                          size_t(bound.size() - MagicSize))
               != 1
        || size != size_t(SignatureSize)) {
        *error = QStringLiteral("signing failed");
        return false;
    }
    *signedReply = bound + signature;
    return true;
}

bool generateKeyPair(QByteArray *privateKeyPem, QByteArray *publicKeyPem, QString *error)
{
    EVP_PKEY *made = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX *)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
        *error = QStringLiteral("key generation failed");
        return false;
    }
    // From here on the key is freed on every path.
    const Key key(made);
    Bio privateOut(BIO_new(BIO_s_mem()));
    Bio publicOut(BIO_new(BIO_s_mem()));
    // Both PEM texts are made before either output is assigned, so a failure leaves the caller's
    // arrays as they were. With no cipher given, the private key is written unencrypted.
    if (!privateOut || !publicOut
        || PEM_write_bio_PrivateKey(privateOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(publicOut.get(), key.get()) != 1) {
        *error = QStringLiteral("the key cannot be written as PEM");
        return false;
    }
    *privateKeyPem = written(privateOut.get());
    *publicKeyPem = written(publicOut.get());
    return true;
}

#else // no libcrypto: nothing is signed, and a configured key stops the build

// Lets callers find out beforehand that this build can neither check nor sign.
bool available()
{
    return false;
}

// Every reply is turned down with a message, and no body is returned.
Checked check(const QByteArray &, const QByteArray &, const QString &, const QDateTime &)
{
    return {{}, QStringLiteral("this build cannot check signatures")};
}

// Only error is written; signedReply stays untouched.
bool sign(const QByteArray &, const Binding &, const QByteArray &, QByteArray *, QString *error)
{
    *error = QStringLiteral("this build cannot sign (no libcrypto)");
    return false;
}

bool generateKeyPair(QByteArray *, QByteArray *, QString *error)
{
    *error = QStringLiteral("this build cannot make keys (no libcrypto)");
    return false;
}

#endif

} // namespace ReplySignature
