// The settings file "config.xml": keys are elements, groups are elements of
// elements, a value is the text of its element. Strings are stored as they
// are, every other value as "@Variant(" + Base64 of its data stream form + ")".
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <memory>

class XmlSettings
{
public:
    // The store bound to "config.xml" in the data folder; reads nothing yet.
    XmlSettings();
    // The same, bound to another file (tests, tools).
    explicit XmlSettings(const QString &fileName);
    XmlSettings(const XmlSettings &) = delete;
    XmlSettings &operator=(const XmlSettings &) = delete;

    void load();
    // Writes the file as it is on disk now with what this store set since
    // its last save: another copy of the program (another order's) may run
    // beside this one and write its own products' groups meanwhile; the
    // writers take turns through a lock file beside it ("config.xml.lock").
    // A value both set is the last writer's.
    bool save();

    // A view on the group's element, created when missing; shares the document.
    XmlSettings group(const QString &name);
    bool contains(const QString &key) const;

    // The child elements by their element names, found in one pass: for
    // many lookups in a store of many groups.
    struct Index {
        QHash<QString, QDomElement> elements;
    };
    Index index() const;
    // The same as group() and contains(), through index (which a created
    // group joins).
    XmlSettings group(const QString &name, Index &index);
    static bool contains(const QString &key, const Index &index);
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);

    QString filePath() const { return fileName; }

    // A key's element name; always a valid XML name, the same for the same key.
    static QString makeKey(const QString &key);

private:
    // Element names from below the root to a value's element, and its text,
    // in the order they were first set (a new group keeps its keys' order).
    struct Written {
        QList<QPair<QStringList, QString>> values;
        QHash<QStringList, qsizetype> at;
        void insert(const QStringList &path, const QString &text);
    };
    XmlSettings(const QDomDocument &document, const QDomElement &element, std::shared_ptr<Written> written);
    QDomElement childElement(const QString &name, bool create) const;

    QDomDocument document;
    QFile xmlFile;
    QString fileName;
    QDomElement element;
    std::shared_ptr<Written> written = std::make_shared<Written>();
};
