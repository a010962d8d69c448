// A tool tip or label text as it reads on the screen, markup applied.
#pragma once

#include <QString>
#include <QTextDocument>

inline QString shownText(const QString &text)
{
    QTextDocument shown;
    shown.setHtml(text);
    return shown.toPlainText();
}
