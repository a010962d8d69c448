// Where each record of an order lands on disk. Two records must never share
// a path: a later file would overwrite an earlier, already verified one. The
// names are decided once for the whole order, in the order of the reply, so
// the same order always gives the same names (a resume finds its files).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ProductNames {
    QString name;       // as the order names the product
    QStringList files;  // as the order names its files
};

struct ProductDiskNames {
    QString folder;     // the product's folder inside the download folder
    QStringList files;  // each file's name inside that folder
};

// Every name made safe (safeFileName, productFolderName) and then unique,
// compared without regard to case (one file on Windows and on most Mac file
// systems). Names valid as given claim them first, the first of each kind
// wins; then each other one, in order, gets its safe name or, where that is
// taken, " (2)", " (3)", ... before its extension (a folder: at its end), the
// stem shortened where the number would pass the length limit. Each
// numbering is logged.
QList<ProductDiskNames> decideDiskNames(const QList<ProductNames> &products);
