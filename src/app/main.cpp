#include "core/host/appidentity.h"
#include "core/host/extraca.h"
#include "gui/downloadmanager.h"
#include "core/log/logging.h"
#include "core/order/ordertag.h"
#include "core/host/singleinstance.h"
#include "core/host/translation.h"
#include "core/transfer/retrypolicy.h"
#include "platform/platform.h"

#include "buildsettings.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <memory>

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    // The identity and the data folder first: the lock may live there. The
    // folder is the user's alone (a folder an earlier version left open to
    // the group is closed here, so the lock does not pass it over).
    setApplicationIdentity();
    const QString dataFolder = dataFolderPath();
    const bool haveDataFolder = QDir().mkpath(dataFolder);
    if (haveDataFolder)
        platform::makePrivate(dataFolder.toStdWString());
    const auto *tagBytes = reinterpret_cast<const char *>(platform::tagWindow());
    const OrderTag tag = parseOrderTag(QByteArrayView(tagBytes, platform::TagWindowSize));
    // Before the lock is taken: a kill request that the system's default
    // answered would end the process with its lock file still on disk. One
    // that comes before the event loop runs ends the run as soon as it can.
    static bool endRequested = false;
    platform::onTerminationRequest([]() {
        endRequested = true;
        QCoreApplication::quit();
    });
    const SingleInstance instance(instanceLockKey(tag, QCoreApplication::applicationFilePath()),
                                  SingleInstance::folders());
    if (instance.isRunning())
        return 0;

    // A delivered copy may have any file name; the desktop's launcher and
    // window list still find the installed entry by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_DESKTOP_ID));
    // No line of the log, whoever writes it, shows the order's access code.
    logging::hideSecret(tag.code);
    if (haveDataFolder)
        logging::open(dataFolder);
#ifdef ORVANE_SHORT_TRANSFER_CLOCKS
    // The end-to-end tests' build: outages outlast the waits in seconds, not minutes.
    TransferTiming &timing = TransferTiming::current();
    timing.stallTimeoutMs = 3000;
    timing.silenceTimeoutMs = 5000;
    timing.probeTimeoutMs = 3000;
    timing.firstRetryDelayMs = 200;
    timing.longestRetryDelayMs = 1000;
    timing.slowWindowMs = 10000;
#endif
#ifdef ORVANE_EXTRA_CA
    // A test or demo build: its servers' certificates come from a CA of its own.
    trustExtraCa(QStringLiteral(ORVANE_EXTRA_CA));
#endif
    if (instance.lockFilePath().isEmpty())
        LOG_WARNING << "No folder of the user's own for the lock: a second copy is not kept out";
    else if (!instance.takenOver().isEmpty())
        LOG_WARNING << "Took over the lock" << instance.lockFilePath() << "left as" << instance.takenOver();

    const QString language = QLocale::system().name();
    auto translator = installTranslation(language);
    LOG_DEBUG << "Detected language " << language;
    // The framework's own texts (standard buttons, the folder dialog) in the
    // same language.
    auto frameworkTranslator = installFrameworkTranslation(language);
    if (!frameworkTranslator && !language.startsWith(QLatin1String("en")))
        LOG_WARNING << "No catalogue of the framework for" << language << "in" << frameworkTranslationFolders().join(QStringLiteral(", "));

    auto window = std::make_unique<DownloadManager>();
    window->show();
    window->queryServers();

    // A logout or a kill request ends the run like Quit, settings saved.
    const int result = endRequested ? 0 : QApplication::exec();

    window.reset();
    // What the window released with deleteLater goes now, while the
    // application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frameworkTranslator.reset();
    translator.reset();
    app.reset();
    return result;
}
