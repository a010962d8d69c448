/*
 * Runs a private nginx on a free loopback port, with its configuration, logs and temporary folders
 * in a directory of its own. start() writes the configuration from the root, the extra directives
 * and any TLS files set before, launches the process and returns once the port accepts
 * connections. The access log is then the source for what was requested and how many bytes were
 * served.
 */
#include "nginxserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

NginxServer::NginxServer() = default;

NginxServer::~NginxServer()
{
    stop();
}

QString NginxServer::executable()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // The sbin folders are often not in a user's PATH. Empty when nginx is in neither place.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

bool NginxServer::start(const QString &root, const QString &extra)
{
    const QString nginx = executable();
    if (nginx.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed");
        return false;
    }
    {
        // Port 0 lets the system choose a free port; the probe closes with this block, so nginx
        // can bind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    const QString prefix = m_dir.path();
    for (const char *sub : {"body", "proxy", "fastcgi", "uwsgi", "scgi"})
        QDir(prefix).mkpath(QString::fromLatin1(sub));
    // One process in the foreground, so that m_process is the server itself. Root, extra and the
    // TLS part go in with a single arg() call and the HTTP part last, so a percent sign followed
    // by a digit in them is not taken for a placeholder.
    const QString config = QStringLiteral(R"(
master_process off;
daemon off;
pid "%1/nginx.pid";
error_log "%1/error.log" warn;
events { worker_connections 128; }
http {
    log_format transfer '$request_method $uri $status $body_bytes_sent "$http_range"';
    access_log "%1/access.log" transfer;
    client_body_temp_path "%1/body";
    proxy_temp_path "%1/proxy";
    fastcgi_temp_path "%1/fastcgi";
    uwsgi_temp_path "%1/uwsgi";
    scgi_temp_path "%1/scgi";
    default_type application/octet-stream;
    sendfile on;
    @HTTP_EXTRA@
    server {
        listen 127.0.0.1:%2%5;
        root "%3";
        %4
    }
}
)").arg(prefix).arg(m_port).arg(root, extra, m_certificate.isEmpty() ? QString() : QStringLiteral(
        R"( ssl; ssl_certificate "%1"; ssl_certificate_key "%2")").arg(m_certificate, m_key))
        .replace(QLatin1String("@HTTP_EXTRA@"), m_httpExtra);
    QFile file(QDir(prefix).filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    file.write(config.toUtf8());
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(nginx, {QStringLiteral("-p"), prefix, QStringLiteral("-c"), file.fileName(), QStringLiteral("-e"),
                            QDir(prefix).filePath(QStringLiteral("error.log"))});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Ready means that a TCP connection succeeds. If nginx exits first, as on a bad directive, its
    // output and error log become the error text without waiting out the 15 s.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QString::fromLocal8Bit(m_process.readAll());
            QFile log(QDir(prefix).filePath(QStringLiteral("error.log")));
            if (log.open(QIODevice::ReadOnly))
                m_error += QString::fromLocal8Bit(log.readAll());
            return false;
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("nginx did not answer on port %1").arg(m_port);
    return false;
}

void NginxServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after 10 s without an exit.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Takes effect at the next start(), which writes the configuration; an empty certificate means
// plain http.
void NginxServer::setTls(const QString &certificate, const QString &key)
{
    m_certificate = certificate;
    m_key = key;
}

QString NginxServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_port)
        .arg(path);
}

QStringList NginxServer::accessLog() const
{
    QFile log(QDir(m_dir.path()).filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Sums the body bytes over all requests for the path, partial ones included. In the line GET
// /a.bin 206 1000 "bytes=0-999" field 1 is the path and field 3 adds 1000.
qint64 NginxServer::bytesServed(const QString &path) const
{
    qint64 total = 0;
    for (const QString &line : accessLog()) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() >= 4 && fields.at(1) == path)
            total += fields.at(3).toLongLong();
    }
    return total;
}
