// What the framework makes of a style sheet beyond the look: widgets of the
// kinds and names the window has, polished under the sheet set for the whole
// application (as the window sets a skin), and what their properties became.
// Shared by a test and the fuzz target of the skin filter.
#pragma once

#include "core/skin/skinstylesheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStringList>
#include <QVBoxLayout>

namespace skinoracle {

// What a look may change: sizes, geometry, fonts, colours, margins, the
// mouse tracking a ":hover" rule turns on; and the icon, which the skin may
// set from an image of its own cache. Never a pixmap: on a label it takes
// the place of the words.
inline bool mayChange(const QByteArray &name)
{
    static const QRegularExpression look(
        QStringLiteral("size|Size|geometry|Geometry|rect|Rect|pos|palette|font|styleSheet|minimum|maximum|"
                       "width|Width|height|Height|^x$|^y$|margin|Margin|cursor|locale|autoFillBackground|"
                       "^icon$|frame|Frame|indent|^mouseTracking$"));
    return look.match(QString::fromLatin1(name)).hasMatch();
}

inline QString valueText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QIcon>())
        return QString::number(value.value<QIcon>().cacheKey());
    if (value.metaType() == QMetaType::fromType<QPixmap>())
        return QString::number(value.value<QPixmap>().cacheKey());
    return value.toString() + QLatin1Char('/') + QString::fromLatin1(value.typeName());
}

inline QStringList properties(const QWidget *widget)
{
    QStringList list;
    const QMetaObject *meta = widget->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || mayChange(property.name()))
            continue;
        list << QStringLiteral("%1#%2.%3=%4")
                    .arg(QString::fromLatin1(meta->className()), widget->objectName(),
                         QString::fromLatin1(property.name()), valueText(property.read(widget)));
    }
    // The framework keeps its own marks as dynamic properties named "_q_...".
    for (const QByteArray &name : widget->dynamicPropertyNames())
        if (!name.startsWith("_q_"))
            list << QStringLiteral("%1.%2(dynamic)").arg(widget->objectName(), QString::fromLatin1(name));
    return list;
}

// Every property the sheet changed on a probe beyond the look, and every
// property the framework tried to set and warned about, as
// "Class#name.property=value" lines; empty when the sheet only changed the look.
inline QStringList writtenProperties(const QString &sheet)
{
    static QStringList warnings;
    warnings.clear();
    // A name the widget lacks is only warned about; one the look may set
    // (a size, the icon) is no finding even then.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        static const QRegularExpression named(QStringLiteral("does not have a property named\\s+\"?([^\"]*)\"?\\s*$"));
        const QRegularExpressionMatch match = named.match(text);
        if (match.hasMatch() && !mayChange(match.captured(1).toLatin1()))
            warnings << text;
    });

    QWidget window;
    window.setObjectName(QStringLiteral("DownloadManager"));
    auto *layout = new QVBoxLayout(&window);
    const auto add = [&](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        layout->addWidget(widget);
        return widget;
    };
    add(new QLabel(QStringLiteral("Download folder:")), "downloadFolderLabel");
    add(new QLineEdit(QStringLiteral("/home/someone/Downloads")), "downloadFolder");
    add(new QPushButton(QStringLiteral("...")), "downloadFolderButton");
    add(new QPushButton(QStringLiteral("Quit")), "quitButton");
    add(new QCheckBox(QStringLiteral("Game")), "checkBox");
    add(new QStatusBar, "statusBar");
    add(new QWidget, "probe");
    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    widgets << &window;
    for (QWidget *widget : std::as_const(widgets))
        widget->ensurePolished();

    QStringList before;
    for (const QWidget *widget : std::as_const(widgets))
        before << properties(widget);
    qApp->setStyleSheet(sheet);
    for (QWidget *widget : std::as_const(widgets))
        widget->ensurePolished();
    QStringList changed;
    for (const QWidget *widget : std::as_const(widgets)) {
        for (const QString &line : properties(widget)) {
            if (!before.contains(line))
                changed << line;
        }
    }
    qApp->setStyleSheet(QString());
    qInstallMessageHandler(previous);
    return changed + warnings;
}

// Every reference to a file in sheet other than url("<folder>/<name>") with a
// name the cache may hold. With no escape left in the sheet, the framework
// reads a url() only where the text says "url(".
inline QStringList foreignReferences(const QString &sheet, const QString &folder)
{
    QString rest = sheet;
    static const QRegularExpression own(QStringLiteral("url\\(\"([^\"]*)\"\\)"));
    QStringList foreign;
    QRegularExpressionMatchIterator it = own.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString path = match.captured(1);
        const QString name = path.mid(folder.size() + 1);
        if (!path.startsWith(folder + QLatin1Char('/')) || !skin::isCacheableName(name))
            foreign << match.captured(0);
        rest.replace(match.captured(0), QStringLiteral("_"));
    }
    if (rest.contains(QLatin1String("url("), Qt::CaseInsensitive))
        foreign << QStringLiteral("url( outside the cache");
    if (rest.contains(QLatin1Char('\\')))
        foreign << QStringLiteral("an escape");
    return foreign;
}

} // namespace skinoracle
