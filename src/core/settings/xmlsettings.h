// The settings file "config.xml": keys are elements, groups are elements of
// elements, a value is the text of its element. Strings are stored as they
// are, every other value as "@Variant(" + Base64 of its data stream form + ")".
//
// The file is only ever a regular file of the program's own, of a bounded
// size and nesting: anything else found at its place at the start is set
// aside as "config.xml.bad", unread; no save ever follows a link there.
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

    // A file larger than this is set aside unread. A product's group takes
    // some 200 bytes: this is 80 000 of them, far more than any order history
    // makes. The document in memory costs some twenty times the file (16 MiB:
    // 350 MiB, and seconds for each load and save); a bound far above would
    // let a file stall every start and save, or exhaust memory.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    // Elements nested deeper than this make a file unreadable. The program
    // writes three levels; the framework reads and writes the tree
    // recursively, and 20 000 levels overflow its stack.
    static constexpr int MaxDepth = 256;
    // How long a save waits for another copy's turn by default: enough for
    // two copies saving at the same moment, short enough for the window.
    static constexpr int ShortLockWaitMs = 100;

    void load();
    // Writes the file as it is on disk now with what this store set since
    // its last save: another copy of the program (another order's) may run
    // beside this one and write its own products' groups meanwhile; the
    // writers take turns through a lock file beside it ("config.xml.lock").
    // A value both set is the last writer's. Nothing is ever written without
    // the lock: a save that cannot have it in lockWaitMs returns false and
    // keeps what was set for the next save (lockWasBusy() says so).
    bool save(int lockWaitMs = ShortLockWaitMs);
    // Whether the last save found the lock held by another copy at work.
    bool lockWasBusy() const { return lockBusy; }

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
    QString fileName;
    bool lockBusy = false;
    QDomElement element;
    std::shared_ptr<Written> written = std::make_shared<Written>();
};
