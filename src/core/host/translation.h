#pragma once

#include <QString>
#include <QTranslator>

#include <memory>

// Installs the catalogue ":/pakto_v2_" + localeName, trying the full name and
// then the name cut at its last "_" or "." until one is found. The translator
// is installed even when none is found: the texts then stay in English.
std::unique_ptr<QTranslator> installTranslation(const QString &localeName);
