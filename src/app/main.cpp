#include "core/host/appidentity.h"
#include "core/host/extraca.h"
#include "gui/downloadmanager.h"
#include "core/log/logging.h"
#include "core/order/ordertag.h"
#include "core/host/singleinstance.h"
#include "core/host/translation.h"
#include "platform/platform.h"

#include "buildsettings.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <memory>

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    const SingleInstance instance(QCoreApplication::applicationFilePath());
    if (instance.isRunning())
        return 0;

    setApplicationIdentity();
    // A delivered copy may have any file name; the desktop's launcher and
    // window list still find the installed entry by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_DESKTOP_ID));
    // No line of the log, whoever writes it, shows the order's access code.
    const auto *tagWindow = reinterpret_cast<const char *>(platform::tagWindow());
    logging::hideSecret(parseOrderTag(QByteArrayView(tagWindow, platform::TagWindowSize)).code);
    const QString dataFolder = dataFolderPath();
    if (QDir().mkpath(dataFolder))
        logging::open(dataFolder);
#ifdef ORVANE_EXTRA_CA
    // A test or demo build: its servers' certificates come from a CA of its own.
    trustExtraCa(QStringLiteral(ORVANE_EXTRA_CA));
#endif

    const QString language = QLocale::system().name();
    auto translator = installTranslation(language);
    LOG_DEBUG << "Detected language " << language;

    auto window = std::make_unique<DownloadManager>();
    window->show();
    window->queryServers();
    // A logout or a kill request ends the run like Quit, settings saved.
    platform::onTerminationRequest([]() { QCoreApplication::quit(); });

    const int result = QApplication::exec();

    window.reset();
    // What the window released with deleteLater goes now, while the
    // application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    translator.reset();
    app.reset();
    return result;
}
