#pragma once

#include <QStringList>

// What a finished product's button does, from the names of its checked files:
// run the one installer, show the disc image's folder, or open the folder.
enum class ProductAction { OpenFolder, Launch, Burn };

ProductAction actionFor(const QStringList &checkedFileNames);

// ".exe" anywhere in the name, in any case.
bool isExecutableName(const QString &name);
// ".iso" at the end of the name, in any case.
bool isDiscImageName(const QString &name);
