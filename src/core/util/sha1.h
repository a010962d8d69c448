#pragma once

#include <QByteArray>

#include <memory>

// Incremental SHA-1. Uses OpenSSL's EVP interface where the build has it (the
// CPU's SHA instructions, about twice the framework's speed), else
// QCryptographicHash. Callers never see which.
class Sha1
{
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1 &) = delete;
    Sha1 &operator=(const Sha1 &) = delete;

    void addData(const char *data, qint64 size);
    // The 20-byte digest; the object starts over afterwards.
    QByteArray result();
    void reset();

    static QByteArray hash(const char *data, qint64 size);
    static QByteArray hash(const QByteArray &data);
    // "OpenSSL" or "Qt".
    static const char *backend();

private:
    struct State;
    std::unique_ptr<State> d;
};
