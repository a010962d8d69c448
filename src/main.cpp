#include "appidentity.h"
#include "downloadmanager.h"
#include "logging.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <memory>

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    const SingleInstance instance(QCoreApplication::applicationFilePath());
    if (instance.isRunning())
        return 0;

    setApplicationIdentity();
    const QString dataFolder = dataFolderPath();
    if (QDir().mkpath(dataFolder))
        logging::open(dataFolder);

    // The framework tries the full locale name first, then cuts it at "_" or
    // "." until a catalogue is found; English stays built in.
    const QString language = QLocale::system().name();
    auto translator = std::make_unique<QTranslator>();
    (void)translator->load(QStringLiteral(":/pakto_v2_") + language);
    QCoreApplication::installTranslator(translator.get());
    LOG_DEBUG << "Detected language " << language;

    auto window = std::make_unique<DownloadManager>();
    window->show();
    window->queryServers();

    const int result = QApplication::exec();

    window.reset();
    translator.reset();
    app.reset();
    return result;
}
