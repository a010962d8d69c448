// The distribution's nginx on a free loopback port, with its own prefix,
// configuration, logs and pid file in a temporary folder; stopped with the
// object. Never touches the system's nginx service.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NginxServer
{
public:
    NginxServer();
    ~NginxServer();

    // Serves root; extra is inserted into the server block (locations,
    // rate limits). False, with the reason in error(), when nginx is missing
    // or does not come up.
    bool start(const QString &root, const QString &extra = QString());
    // Before start: directives for the http block (zones the server's
    // limits name).
    void setHttpExtra(const QString &directives) { m_httpExtra = directives; }
    // Before start: serve https with this certificate (PEM, chain first) and key.
    void setTls(const QString &certificate, const QString &key);
    void stop();

    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    QString error() const { return m_error; }

    // One line per request: method, path, status, body bytes, "Range header".
    QStringList accessLog() const;
    // Body bytes served for requests to path.
    qint64 bytesServed(const QString &path) const;

    static QString executable();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_certificate, m_key;
    QString m_httpExtra;
    QString m_error;
};
