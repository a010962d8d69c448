#include "core/util/sha1.h"

#include <limits>

#if defined(ORVANE_SHA1_OPENSSL)
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#else
#include <QCryptographicHash>
#endif

namespace {
constexpr int DigestSize = 20;
}

#if defined(ORVANE_SHA1_OPENSSL)

namespace {

// OpenSSL 3 looks the algorithm up on every init when given EVP_sha1();
// fetching it once keeps small hashes cheap.
const EVP_MD *sha1Method()
{
#if OPENSSL_VERSION_MAJOR >= 3
    static EVP_MD *const method = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (method)
        return method;
#endif
    return EVP_sha1();
}

// Fetched while the program starts, on the main thread. OpenSSL makes its
// library state and locks on first use; made on a worker thread and freed at
// exit by the main thread, they would look unordered to ThreadSanitizer.
[[maybe_unused]] const EVP_MD *const fetchedAtStart = sha1Method();

} // namespace

struct Sha1::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
    void start()
    {
        if (!context || !EVP_DigestInit_ex(context, sha1Method(), nullptr))
            qFatal("SHA-1: the OpenSSL digest cannot start");
    }
};

Sha1::Sha1()
    : d(std::make_unique<State>())
{
    d->start();
}

void Sha1::addData(const char *data, qint64 size)
{
    if (size > 0)
        EVP_DigestUpdate(d->context, data, size_t(size));
}

QByteArray Sha1::result()
{
    QByteArray digest(DigestSize, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(d->context, reinterpret_cast<unsigned char *>(digest.data()), &length);
    d->start();
    return digest;
}

void Sha1::reset()
{
    d->start();
}

const char *Sha1::backend()
{
    return "OpenSSL";
}

QByteArray Sha1::hash(const char *data, qint64 size)
{
    QByteArray digest(DigestSize, Qt::Uninitialized);
    unsigned int length = 0;
    if (!EVP_Digest(data, size_t(qMax<qint64>(size, 0)), reinterpret_cast<unsigned char *>(digest.data()), &length,
                    sha1Method(), nullptr))
        qFatal("SHA-1: the OpenSSL digest failed");
    return digest;
}

#else

struct Sha1::State
{
    QCryptographicHash hash{QCryptographicHash::Sha1};
};

Sha1::Sha1()
    : d(std::make_unique<State>())
{
}

void Sha1::addData(const char *data, qint64 size)
{
    // QByteArrayView takes any qsizetype; feed in pieces so a 32-bit build copes too.
    while (size > 0) {
        const qint64 piece = qMin<qint64>(size, std::numeric_limits<int>::max());
        d->hash.addData(QByteArrayView(data, qsizetype(piece)));
        data += piece;
        size -= piece;
    }
}

QByteArray Sha1::result()
{
    const QByteArray digest = d->hash.result();
    d->hash.reset();
    return digest;
}

void Sha1::reset()
{
    d->hash.reset();
}

const char *Sha1::backend()
{
    return "Qt";
}

QByteArray Sha1::hash(const char *data, qint64 size)
{
    Sha1 sha1;
    sha1.addData(data, size);
    return sha1.result();
}

#endif

Sha1::~Sha1() = default;

QByteArray Sha1::hash(const QByteArray &data)
{
    return hash(data.constData(), data.size());
}
