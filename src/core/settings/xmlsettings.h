// The settings file "config.xml": keys are elements, groups are elements of
// elements, a value is the text of its element. Strings are stored as they
// are, every other value as "@Variant(" + Base64 of its data stream form + ")".
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QHash>
#include <QString>
#include <QVariant>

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
    XmlSettings(const QDomDocument &document, const QDomElement &element);
    QDomElement childElement(const QString &name, bool create) const;

    QDomDocument document;
    QFile xmlFile;
    QString fileName;
    QDomElement element;
};
