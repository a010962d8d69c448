// Finding, reading and writing the tag window of an executable file: a Windows
// executable carries it at offset 64, in its DOS stub; ours for other systems
// in a window reserved behind a marker.
#pragma once

#include "core/order/ordertag.h"

#include <QString>

struct TagWindowLocation {
    qint64 offset = -1;   // where the window starts in the file
    qint64 capacity = 0;  // how many bytes a tag may take there
    QString kind;         // "Windows executable" or "marked executable"
    QString error;        // why no window was found
    bool isValid() const { return offset >= 0; }
};

TagWindowLocation locateTagWindow(const QString &path);

// Both return false with a one-sentence reason; writeTag leaves the file
// untouched whenever it refuses.
bool writeTag(const QString &path, const OrderTag &tag, QString *error);
bool readTag(const QString &path, OrderTag *tag, QString *error);
