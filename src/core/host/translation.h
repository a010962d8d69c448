#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// Installs the catalogue ":/pakto_v2_" + localeName, trying the full name and
// then the name cut at its last "_" or "." until one is found. The translator
// is installed even when none is found: the texts then stay in English.
std::unique_ptr<QTranslator> installTranslation(const QString &localeName);

// The folders the framework's own catalogues ("qtbase_de.qm"...) are looked
// for in, in this order: the framework's (the distribution's translations
// folder on Linux), then "translations" beside and above the program's folder
// (where the Windows deploy puts them).
QStringList frameworkTranslationFolders();

// Installs the framework's catalogue for localeName (its standard buttons,
// the file dialog), found as installTranslation finds the program's; null
// when none of the folders holds one: those texts then stay in English.
std::unique_ptr<QTranslator> installFrameworkTranslation(const QString &localeName);
