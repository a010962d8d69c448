#include "core/host/extraca.h"

#include "core/log/logging.h"

#include <QSslCertificate>
#include <QSslConfiguration>

bool trustExtraCa(const QString &pemPath)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (certificates.isEmpty()) {
        LOG_WARNING << "No CA certificate in" << pemPath;
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Set as a whole list: adding to the default one would stop the
    // framework from loading the system's CAs when it needs them.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(config);
    for (const QSslCertificate &certificate : certificates)
        LOG_DEBUG << "Trusting the extra CA" << certificate.subjectDisplayName();
    return true;
}
