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

// How a checked file of a product ended its last run.
struct CheckedFile {
    bool verified = false; // every block matched its digest
    bool failed = false;   // stopped with an error
};

// Whether a product may be opened or its installer run: only when its last
// run ended with every checked file verified. A complete installer beside a
// data file that failed is not run.
bool mayOpen(const QList<CheckedFile> &checkedFiles);
