/*
 * Loads the program's translation from its resources and the framework's from the first folder
 * that holds one, handing each translator to the caller to own.
 */
#include "core/host/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

std::unique_ptr<QTranslator> installTranslation(const QString &localeName)
{
    auto translator = std::make_unique<QTranslator>();
    (void)translator->load(QStringLiteral(":/pakto_v2_") + localeName);
    // The application keeps only a bare pointer, and a destroyed translator removes itself, so
    // dropping the result undoes the installation.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

QStringList frameworkTranslationFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    // With the program in /opt/x/bin, the last two are /opt/x/bin/translations and
    // /opt/x/translations.
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                        program + QStringLiteral("/translations"),
                        QDir::cleanPath(program + QStringLiteral("/../translations"))};
    // Keeps the first of equal entries, so the search order holds.
    folders.removeDuplicates();
    return folders;
}

std::unique_ptr<QTranslator> installFrameworkTranslation(const QString &localeName)
{
    auto translator = std::make_unique<QTranslator>();
    for (const QString &folder : frameworkTranslationFolders()) {
        // Tries "qtbase_de_DE", then "qtbase_de", as for the program's own.
        if (translator->load(QStringLiteral("qtbase_") + localeName, folder)) {
            QCoreApplication::installTranslator(translator.get());
            return translator;
        }
    }
    return nullptr;
}
