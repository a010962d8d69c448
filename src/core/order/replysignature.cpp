#include "core/order/replysignature.h"

// ORVANE_ORDER_SIGNING_KEY: the build's public key in PEM, or "" (generated
// from ORDER_SIGNING_KEY by cmake/ordersigningkey.cmake).
#include "ordersigningkey.h"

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
    static std::optional<QByteArray> key;
    return key;
}

} // namespace

QByteArray orderSigningKey()
{
    if (keyOverride())
        return *keyOverride();
    return QByteArray(ORVANE_ORDER_SIGNING_KEY);
}

void setOrderSigningKey(const QByteArray &publicKeyPem)
{
    keyOverride() = publicKeyPem;
}

#if defined(ORVANE_HAVE_LIBCRYPTO)

namespace {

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
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

} // namespace

bool available()
{
    return true;
}

Checked check(const QByteArray &reply, const QByteArray &publicKeyPem)
{
    const Key key = readKey(publicKeyPem, false);
    if (!key)
        return {{}, QStringLiteral("the signing key is no Ed25519 public key")};
    if (reply.size() < TrailerSize
        || reply.mid(reply.size() - TrailerSize, MagicSize) != QByteArray(TrailerMagic, MagicSize))
        return {{}, QStringLiteral("the reply carries no signature")};
    const QByteArray body = reply.left(reply.size() - TrailerSize);
    const auto *signature = reinterpret_cast<const unsigned char *>(reply.constData() + body.size() + MagicSize);
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {{}, QStringLiteral("the signature cannot be checked")};
    if (EVP_DigestVerify(context.get(), signature, size_t(SignatureSize),
                         reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()))
        != 1)
        return {{}, QStringLiteral("the signature does not match the reply and the signing key")};
    return {body, {}};
}

bool sign(const QByteArray &body, const QByteArray &privateKeyPem, QByteArray *signedReply, QString *error)
{
    const Key key = readKey(privateKeyPem, true);
    if (!key) {
        *error = QStringLiteral("not an Ed25519 private key in PEM");
        return false;
    }
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()))
               != 1
        || size != size_t(SignatureSize)) {
        *error = QStringLiteral("signing failed");
        return false;
    }
    *signedReply = body + QByteArray(TrailerMagic, MagicSize) + signature;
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
    const Key key(made);
    Bio privateOut(BIO_new(BIO_s_mem()));
    Bio publicOut(BIO_new(BIO_s_mem()));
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

bool available()
{
    return false;
}

Checked check(const QByteArray &, const QByteArray &)
{
    return {{}, QStringLiteral("this build cannot check signatures")};
}

bool sign(const QByteArray &, const QByteArray &, QByteArray *, QString *error)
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
