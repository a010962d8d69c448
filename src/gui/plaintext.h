// Names from the order shown where the framework or the desktop would read
// text that looks like markup as markup: an image, a link or a fake line
// there must show as the characters the name has.
#pragma once

#include "platform/platform.h"

#include <QString>
#include <QTextDocument>

// A tool tip of a row: always given as rich text that says exactly text,
// line breaks kept; empty stays empty (no tool tip).
inline QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? text : Qt::convertFromPlainText(text);
}

// A tray tool tip or balloon text, with markup escaped where the system takes
// it as markup (desktop notifications, the tray's tool tip window); Windows
// shows these as they are.
inline QString trayText(const QString &text)
{
    return platform::trayTextIsMarkup() ? text.toHtmlEscaped() : text;
}
