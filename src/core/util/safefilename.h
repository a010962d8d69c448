#pragma once

#include <QString>

// The longest name one folder entry may have: 255 bytes of UTF-8 on Linux
// (and never more than 255 UTF-16 units, Windows' limit, either).
constexpr qsizetype MaxFileNameBytes = 255;

// A name from the order made safe to create inside a folder on any system:
// only its last component (after "/" or "\"), without the characters Windows
// forbids, control characters and invisible formatting (bidirectional
// overrides and isolates, zero-width characters, byte order marks: they make
// "setup\u202Efdp.exe" look like a PDF), without trailing dots and blanks, and
// no longer than MaxFileNameBytes (shortened before its extension). Nothing
// left, or only dots, gives "_"; a Windows device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, COM and LPT with a superscript 1-3, CONIN$, CONOUT$; in any
// case, with or without an extension, blanks or dots) gets a leading "_".
// Every other name comes back unchanged, and the same name always gives the
// same result.
QString safeFileName(const QString &name);

// name without the characters Windows forbids in file names.
QString cleanFileName(const QString &name);

// The folder of a product: its name without the characters Windows forbids,
// and where that still is no safe folder name ("", "..", a device name,
// trailing dots or blanks), the same rule as above.
QString productFolderName(const QString &productName);

// name cut so that name followed by tail fits MaxFileNameBytes: a file's
// stem is cut and its extension kept (a folder has none), never inside a
// character, and what the cut leaves at the end as dots or blanks goes too.
// tail is what goes between stem and extension, as " (2)".
QString fittedFileName(const QString &name, const QString &tail, bool isFolder);
