#pragma once

#include <QString>

// A name from the order made safe to create inside a folder on any system:
// only its last component (after "/" or "\"), without the characters Windows
// forbids or control characters, without trailing dots and blanks. Nothing
// left, or only dots, gives "_"; a Windows device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension) gets a leading "_". Every
// other name comes back unchanged, and the same name always gives the same
// result.
QString safeFileName(const QString &name);

// The folder of a product: its name without the characters Windows forbids,
// and where that still is no safe folder name ("", "..", a device name,
// trailing dots or blanks), the same rule as above.
QString productFolderName(const QString &productName);
