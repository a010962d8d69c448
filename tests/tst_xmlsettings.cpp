/*
 * Checks XmlSettings, a settings store kept as an XML file, together with the helpers that keep
 * connections per file and a speed limit in it. The usual path is to write through one store,
 * save, and then either compare the raw bytes on disk or load a second store from the same path,
 * so that a value can come from the file alone. Hand-made files go in through writeFile and come
 * back through fileBytes. The rest covers what may go wrong around the file: damaged or oversized
 * content, links and FIFOs at its place, missing rights, and two stores saving in turn. The tests
 * share one member, a temporary folder that is replaced before each run.
 */
#include "core/settings/connectionsperfile.h"
#include "core/settings/speedlimit.h"
#include "core/settings/xmlsettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What stands at a path, as far as setting it aside must keep it.
QString describe(const QString &path)
{
    // The link check comes first because QFileInfo looks through a link for isDir and isFile: a
    // link to notes.txt would otherwise be described as a file, and a dangling one as nothing.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("folder");
    // Opens regular files alone. A FIFO falls through to "something else" without being opened,
    // since opening one for reading blocks until a writer turns up.
    if (info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("unreadable file");
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // Hashes straight from the device, so the file made larger than the size bound need not be
        // held in memory. Size and hash together let two descriptions be compared in place of the
        // contents.
        hash.addData(&file);
        return QStringLiteral("file of %1 bytes, %2").arg(info.size()).arg(QString::fromLatin1(hash.result().toHex()));
    }
    return info.exists() ? QStringLiteral("something else") : QStringLiteral("nothing");
}

// Lets whoever waits to read the FIFO at path go on (to an end of file), so
// a reader that blocks on it cannot hang the run.
class FifoWatchdog
{
public:
    // The thread starts in the initializer list and at once uses name and done. Members are
    // initialized in the order they are declared, not in the order written here, so thread has to
    // stay the last member; moved up, it could read the other two before they exist.
    explicit FifoWatchdog(const QString &path)
        : name(QFile::encodeName(path)), thread([this]() {
              while (!done) {
#ifdef Q_OS_UNIX
                  // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is
                  // reading, so the loop cannot get stuck itself. When a reader is waiting, the
                  // open succeeds and releases it, and the close that follows gives it the end of
                  // file. Without O_CREAT or O_TRUNC, the call neither makes a file once the FIFO
                  // has been moved away nor empties a regular file that has taken its place.
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
#endif
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    ~FifoWatchdog()
    {
        // The flag has to be set before the join, or the loop would not end and join would wait
        // forever. The thread may still be in its pause, so this can take about 50 milliseconds.
        done = true;
        thread.join();
    }

private:
    const QByteArray name;
    // Atomic because the destructor writes it on the test's thread while the loop reads it on the
    // other.
    std::atomic<bool> done{false};
    std::thread thread;
};

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without the ending, which then runs once per row;
// init is called before each of these runs. The helpers sit outside the slots section so that they
// are not taken for tests.
class TestXmlSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstSaveWritesSixLines();
    void valuesSurviveReload_data();
    void valuesSurviveReload();
    void booleanForm();
    void variantFormInsideText();
    void hostileVariants_data();
    void hostileVariants();
    void markupInsideAValue();
    void blankStringBecomesEmpty();
    void makeKeys_data();
    void makeKeys();
    void awkwardKeysStayReadable_data();
    void awkwardKeysStayReadable();
    void lookupsAndGroups();
    void indexFindsWhatLookupsFind();
    void handEditedFiles_data();
    void handEditedFiles();
    void escapingOnWrite();
    void unreadableFileIsKept();
    void saveFailures();
    void twoCopiesSideBySide();
    void readOnlyFileStays();
    void strangersAtItsPlace_data();
    void strangersAtItsPlace();
    void nestingUpToTheBound();
    void saveNeverWritesThroughALink();
    void waitsForAnotherCopysTurn();
    void connectionsPerFileRoundTrip();
    void connectionsPerFileAsStored_data();
    void connectionsPerFileAsStored();
    void speedLimitRoundTrip();
    void speedLimitAsStored_data();
    void speedLimitAsStored();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("config.xml")); }
    QByteArray fileBytes() const;
    void writeFile(const QByteArray &bytes) const;
    // Owns the folder; replacing or destroying the object deletes the folder with whatever a test
    // left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXmlSettings::init()
{
    // A new folder for each run, data rows included, so no config.xml, .bad copy or lock file
    // carries over from one row to the next. The assignment destroys the previous folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestXmlSettings::fileBytes() const
{
    QFile file(path());
    // A file that cannot be opened gives the same empty result as an empty file. Callers therefore
    // compare with, or search for, content that is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestXmlSettings::writeFile(const QByteArray &bytes) const
{
    QFile file(path());
    // On failure QVERIFY leaves this helper, not the test that called it: the test is marked as
    // failed but runs on. Opening with WriteOnly truncates, so a second call replaces the earlier
    // content whole.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestXmlSettings::firstSaveWritesSixLines()
{
    XmlSettings store(path());
    // Loading where no file exists yet has to leave a usable, empty store. The exact comparison
    // below fixes the layout: single quotes in the declaration, one more blank of indent per
    // level, and a line break at the end.
    store.load();
    store.group(QStringLiteral("folders")).setValue(QStringLiteral("download"), QStringLiteral("/home/ann/Downloads"));
    QVERIFY(store.save());
    QCOMPARE(fileBytes(), QByteArray("<?xml version='1.0'?>\n"
                                     "<config>\n"
                                     " <folders>\n"
                                     "  <download>/home/ann/Downloads</download>\n"
                                     " </folders>\n"
                                     "</config>\n"));
}

// The rows are picked for what XML or the typed form could lose. A raw carriage return is turned
// into a line feed by an XML parser, "]]>" may not stand in text as it is, and 5368709120 (5 times
// 2^30) does not fit into 32 bits.
void TestXmlSettings::valuesSurviveReload_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("string") << QVariant(QStringLiteral("C:/Users/Ann/Downloads"));
    QTest::newRow("empty string") << QVariant(QString(""));
    QTest::newRow("markup characters") << QVariant(QStringLiteral("a & b < c > d ]]> \"e\" 'f'"));
    QTest::newRow("line breaks") << QVariant(QStringLiteral("one\ntwo\r\nthree"));
    QTest::newRow("non-ASCII") << QVariant(QStringLiteral("Téléchargements – 下载"));
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("integer") << QVariant(qint64(5368709120));
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
}

void TestXmlSettings::valuesSurviveReload()
{
    QFETCH(QVariant, value);
    {
        XmlSettings store(path());
        store.group(QStringLiteral("Some Product")).setValue(QStringLiteral("key"), value);
        // Reads the value back before the save as well, so that a failure shows whether memory or
        // the file lost it.
        QCOMPARE(store.group(QStringLiteral("Some Product")).value(QStringLiteral("key")), value);
        QVERIFY(store.save());
    }
    XmlSettings reloaded(path());
    reloaded.load();
    const QVariant read = reloaded.group(QStringLiteral("Some Product")).value(QStringLiteral("key"));
    // The type is compared on its own because QVariant can call two numbers of different types
    // equal: a qint64 that came back as a double of the same amount would pass the next line.
    QCOMPARE(read.metaType(), value.metaType());
    QCOMPARE(read, value);
}

void TestXmlSettings::booleanForm()
{
    XmlSettings store(path());
    store.setValue(QStringLiteral("on"), true);
    store.setValue(QStringLiteral("off"), false);
    QVERIFY(store.save());
    const QByteArray bytes = fileBytes();
    // The leading blank and the line break belong to the check: each value stands on its own line,
    // one level below the root.
    QVERIFY(bytes.contains(" <on>@Variant(AAAAAQAB)</on>\n"));
    QVERIFY(bytes.contains(" <off>@Variant(AAAAAQAA)</off>\n"));
}

// The expected value is what the lookup returns although a default was passed. An element that
// exists but does not decode gives an invalid QVariant, not the default; the string list row gives
// an empty list. The integer row is the control that a sound value still decodes beside the bad
// ones.
void TestXmlSettings::hostileVariants_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("value");
    // Found by the fuzzer: a list type with a count of 800 million entries.
    QTest::newRow("list of a huge count") << QByteArray("@Variant(AAAACdownloadDirAgBhAAAAAgBi)") << QVariant();
    QTest::newRow("string list of four billion") << QByteArray("@Variant(AAAACwD/////)") << QVariant(QStringList());
    QTest::newRow("map") << QByteArray("@Variant(AAAACAAAAAAA)") << QVariant();
    QTest::newRow("integer") << QByteArray("@Variant(AAAAAgAAAAAH)") << QVariant(7);
    QTest::newRow("cut before the type") << QByteArray("@Variant(AAA)") << QVariant();
}

void TestXmlSettings::hostileVariants()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant, value);
    writeFile("<config><k>" + text + "</k><b>@Variant(AAAAAQAB)</b></config>");
    XmlSettings store(path());
    store.load();
    QCOMPARE(store.value(QStringLiteral("k"), QStringLiteral("default")), value);
    // The neighbour after the bad element must still read as true, so one undecodable value does
    // not cost the rest of the file.
    QCOMPARE(store.value(QStringLiteral("b")), QVariant(true));
}

void TestXmlSettings::markupInsideAValue()
{
    // Found by the fuzzer: a save wrote the instruction on a line of its own,
    // and the reloaded value had gained the line break.
    writeFile("<config><k><!--note-->ab<?pi x?>cd</k><g><v>@Vari<?p?>ant(AAAAAQAB)</v></g></config>");
    {
        XmlSettings store(path());
        store.load();
        // A comment or instruction splits the text into pieces, and the value is the pieces
        // joined: "ab" and "cd" give "abcd". The same holds for the typed form, where "@Vari" and
        // "ant(AAAAAQAB)" have to be joined before the form is looked for, or the result would be
        // a string instead of true.
        QCOMPARE(store.value(QStringLiteral("k")), QVariant(QStringLiteral("abcd")));
        QCOMPARE(store.group(QStringLiteral("g")).value(QStringLiteral("v")), QVariant(true));
        QVERIFY(store.save());
    }
    XmlSettings reloaded(path());
    reloaded.load();
    QCOMPARE(reloaded.value(QStringLiteral("k")), QVariant(QStringLiteral("abcd")));
    QCOMPARE(reloaded.group(QStringLiteral("g")).value(QStringLiteral("v")), QVariant(true));
}

void TestXmlSettings::variantFormInsideText()
{
    // A string holding the form anywhere is read back as what it encodes.
    XmlSettings store(path());
    store.setValue(QStringLiteral("note"), QStringLiteral("see @Variant(AAAAAQAB) here"));
    // No save or reload is involved: the text is interpreted on lookup, so the words around the
    // form are already gone when the value is read from memory.
    QCOMPARE(store.value(QStringLiteral("note")), QVariant(true));
    // Undecodable content gives what the stream gives, never a crash.
    store.setValue(QStringLiteral("broken"), QStringLiteral("@Variant(AAAA)"));
    QVERIFY(!store.value(QStringLiteral("broken")).isValid());
    store.setValue(QStringLiteral("cut"), QStringLiteral("@Variant(AAAAAQ)"));
    // Here the type survives although the data after it is cut short. Just the type is checked;
    // the value itself is left open.
    QCOMPARE(store.value(QStringLiteral("cut")).metaType().id(), int(QMetaType::Bool));
}

void TestXmlSettings::blankStringBecomesEmpty()
{
    {
        XmlSettings store(path());
        store.setValue(QStringLiteral("blank"), QStringLiteral("   "));
        // In memory the three blanks are intact; they are lost between save and reload. The
        // element remains, which is why the reloaded store still contains the key and returns an
        // empty string rather than the default.
        QCOMPARE(store.value(QStringLiteral("blank")).toString(), QStringLiteral("   "));
        QVERIFY(store.save());
    }
    XmlSettings reloaded(path());
    reloaded.load();
    QVERIFY(reloaded.contains(QStringLiteral("blank")));
    QCOMPARE(reloaded.value(QStringLiteral("blank"), QStringLiteral("default")), QVariant(QString()));
}

// Each row gives a key and the element name made from it. Blanks become underscores and hyphens
// vanish, so "Space Quest - Remastered" keeps two underscores where " - " stood. A colon stays if
// what follows can start a name, as in "Star_Wars:_Episode_I", and becomes an underscore before a
// digit, as in "Part_2". Characters are removed before the start is examined: "-x" gives "x",
// while "7th Guest" needs an underscore in front.
void TestXmlSettings::makeKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "download" << "download";
    QTest::newRow("blank, hyphen, blank") << "Space Quest - Remastered" << "Space_Quest__Remastered";
    QTest::newRow("version number") << "Data 2.5" << "Data_2.5";
    QTest::newRow("colon and underscore stay") << "Star Wars: Episode I" << "Star_Wars:_Episode_I";
    QTest::newRow("colon that cannot stand") << "Part:2" << "Part_2";
    QTest::newRow("two colons") << "a::b" << "a__b";
    QTest::newRow("punctuation and non-ASCII go") << "Müller's (Gold) Édition!" << "Mllers_Gold_dition";
    QTest::newRow("leading digit") << "7th Guest" << "_7th_Guest";
    QTest::newRow("leading dot") << ".hidden" << "_.hidden";
    QTest::newRow("leading hyphen removed first") << "-x" << "x";
    QTest::newRow("nothing left") << "éàü!" << "_";
    QTest::newRow("empty") << "" << "_";
}

void TestXmlSettings::makeKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(XmlSettings::makeKey(key), name);
    // A finished name must map to itself. Otherwise a name read from the file and used as a key
    // again would lead to a different element.
    QCOMPARE(XmlSettings::makeKey(name), name);
}

void TestXmlSettings::awkwardKeysStayReadable_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("leading digit") << "2012 Collection";
    QTest::newRow("digits only") << "1234";
    QTest::newRow("leading dot") << ".NET Runtime";
    QTest::newRow("only removed characters") << "???";
    QTest::newRow("leading colon") << ":colon";
    QTest::newRow("two colons") << "a::b";
    QTest::newRow("digit after the colon") << "Episode:2";
    QTest::newRow("trailing colon") << "Title:";
}

void TestXmlSettings::awkwardKeysStayReadable()
{
    QFETCH(QString, key);
    {
        XmlSettings store(path());
        store.group(key).setValue(QStringLiteral("selected"), true);
        // This second value is the real probe: an element name that is not valid XML would make
        // the whole file unreadable, and "after" would be lost along with the awkward group.
        store.setValue(QStringLiteral("after"), QStringLiteral("still here"));
        QVERIFY(store.save());
    }
    XmlSettings reloaded(path());
    reloaded.load();
    QCOMPARE(reloaded.group(key).value(QStringLiteral("selected")), QVariant(true));
    QCOMPARE(reloaded.value(QStringLiteral("after")), QVariant(QStringLiteral("still here")));
}

void TestXmlSettings::lookupsAndGroups()
{
    XmlSettings store(path());
    // A plain lookup of a missing key returns the default and adds nothing: the file compared at
    // the end has no such element. That differs from group(), which creates what it does not find.
    QCOMPARE(store.value(QStringLiteral("missing"), 42), QVariant(42));
    QVERIFY(!store.contains(QStringLiteral("missing")));

    // Looking into a group creates it, and it is written as an empty element.
    QCOMPARE(store.group(QStringLiteral("Never Written")).value(QStringLiteral("x"), true), QVariant(true));
    // Keys that differ only by removed characters share one element.
    store.setValue(QStringLiteral("Half-Life"), QStringLiteral("one"));
    QCOMPARE(store.value(QStringLiteral("HalfLife")), QVariant(QStringLiteral("one")));
    // A value stored under a group's name replaces the group.
    store.group(QStringLiteral("g")).setValue(QStringLiteral("inner"), QStringLiteral("v"));
    store.setValue(QStringLiteral("g"), QStringLiteral("flat"));
    // Asking for "g" as a group finds the element that now holds text. It must not bring back the
    // old content, nor wipe the text, since the file still shows "flat" below.
    QVERIFY(!store.group(QStringLiteral("g")).contains(QStringLiteral("inner")));
    QVERIFY(store.save());
    QCOMPARE(fileBytes(), QByteArray("<?xml version='1.0'?>\n"
                                     "<config>\n"
                                     " <Never_Written/>\n"
                                     " <HalfLife>one</HalfLife>\n"
                                     " <g>flat</g>\n"
                                     "</config>\n"));
}

void TestXmlSettings::indexFindsWhatLookupsFind()
{
    // Hand-edited: a name twice; the first is the one lookups read.
    writeFile("<?xml version='1.0'?>\n<config>\n <A_B><v>first</v></A_B>\n <x>1</x>\n <A_B><v>second</v></A_B>\n</config>\n");
    XmlSettings store(path());
    store.load();
    // Taken after load, so it covers the elements just read. Lookups through it go by the element
    // name as well: "A B" finds A_B.
    XmlSettings::Index index = store.index();
    QVERIFY(XmlSettings::contains(QStringLiteral("A B"), index));
    QVERIFY(XmlSettings::contains(QStringLiteral("x"), index));
    QVERIFY(!XmlSettings::contains(QStringLiteral("missing"), index));
    QCOMPARE(store.group(QStringLiteral("A B"), index).value(QStringLiteral("v")), QVariant(QStringLiteral("first")));
    // A group made through the index joins it: made once, found again.
    store.group(QStringLiteral("New"), index).setValue(QStringLiteral("v"), QStringLiteral("n"));
    QVERIFY(XmlSettings::contains(QStringLiteral("New"), index));
    store.group(QStringLiteral("New"), index).setValue(QStringLiteral("w"), QStringLiteral("m"));
    // Read without the index on purpose: what was made through the index has to be in the store
    // itself, and the second call must not have replaced the group and dropped "v".
    QCOMPARE(store.group(QStringLiteral("New")).value(QStringLiteral("v")), QVariant(QStringLiteral("n")));
    QVERIFY(store.save());
    // Counts opening tags, which "</New>" does not match. Two would mean that the second call made
    // a group of its own.
    QCOMPARE(fileBytes().count("<New>"), 1);
}

// Each row is a file before and after one value is changed from "old" to "new". What the user
// wrote survives apart from the layout: a declaration keeps its encoding but gets single quotes, a
// missing one is not added, and a root of another name is kept. The row with NUL bytes passes its
// length, 50, because the constructor would otherwise stop at the first NUL and cut the file
// short.
void TestXmlSettings::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("double-quoted declaration with encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><k>old</k></config>")
        << QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n<config>\n <k>new</k>\n</config>\n");
    QTest::newRow("no declaration") << QByteArray("<config><k>old</k></config>")
                                    << QByteArray("<config>\n <k>new</k>\n</config>\n");
    QTest::newRow("foreign root") << QByteArray("<?xml version='1.0'?><settings><k>old</k></settings>")
                                  << QByteArray("<?xml version='1.0'?>\n<settings>\n <k>new</k>\n</settings>\n");
    QTest::newRow("duplicate elements: first one used")
        << QByteArray("<?xml version='1.0'?><config><k>old</k><k>other</k></config>")
        << QByteArray("<?xml version='1.0'?>\n<config>\n <k>new</k>\n <k>other</k>\n</config>\n");
    // The framework would write the first one back in a form it cannot read.
    QTest::newRow("instructions: one with a NUL goes, a plain one stays")
        << QByteArray("<config><k>old</k><?x\0\0AB\0?><?tool keep?></config>", 50)
        << QByteArray("<config>\n <k>new</k>\n<?tool keep?>\n</config>\n");
    // A dollar sign cannot be part of an XML name, so this target is dropped, while the
    // well-formed instruction beside it stays.
    QTest::newRow("instructions: a target that is no name goes")
        << QByteArray("<config><k>old</k><?xnl$ver?><?tool keep?></config>")
        << QByteArray("<config>\n <k>new</k>\n<?tool keep?>\n</config>\n");
}

void TestXmlSettings::handEditedFiles()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    writeFile(before);
    XmlSettings store(path());
    store.load();
    // Makes sure the file was really read. Without this, a store that had rejected the input and
    // begun empty would first show up as a confusing difference in the bytes.
    QCOMPARE(store.value(QStringLiteral("k")), QVariant(QStringLiteral("old")));
    store.setValue(QStringLiteral("k"), QStringLiteral("new"));
    QVERIFY(store.save());
    QCOMPARE(fileBytes(), after);
}

void TestXmlSettings::escapingOnWrite()
{
    XmlSettings store(path());
    // One string with each case: "&" and "<" are escaped, a lone ">" is not, but the one ending
    // "]]>" is, because XML forbids that sequence in text. Quotes stay as they are. The carriage
    // return becomes "&#xd;", since a parser would turn a raw one into a line feed; the line feed
    // itself is written raw.
    store.setValue(QStringLiteral("k"), QStringLiteral("a&b<c>d]]>e\"f\rg\nh"));
    QVERIFY(store.save());
    QVERIFY2(fileBytes().contains(" <k>a&amp;b&lt;c>d]]&gt;e\"f&#xd;g\nh</k>\n"), fileBytes().constData());
}

void TestXmlSettings::unreadableFileIsKept()
{
    // Not well-formed, because </folders> arrives while <download> is still open. The value "/x"
    // stands before the error, yet the lookup has to give the default: nothing is taken from the
    // part that could be parsed.
    const QByteArray broken("<?xml version='1.0'?>\n<config><folders><download>/x</folders>");
    writeFile(broken);
    XmlSettings store(path());
    store.load();
    QCOMPARE(store.group(QStringLiteral("folders")).value(QStringLiteral("download"), QStringLiteral("default")),
             QVariant(QStringLiteral("default")));
    store.group(QStringLiteral("folders")).setValue(QStringLiteral("download"), QStringLiteral("/y"));
    QVERIFY(store.save());

    QFile copy(path() + QStringLiteral(".bad"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The set-aside copy must match byte for byte, so that the user can still repair it by hand.
    QCOMPARE(copy.readAll(), broken);
    QVERIFY(fileBytes().contains("<download>/y</download>"));
    // Both the user's alone, whatever they were before. Windows leaves that to
    // the profile's rights, which the framework's permission bits do not show.
#ifndef Q_OS_WIN
    const QFile::Permissions mine = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QCOMPARE(copy.permissions(), mine);
    QCOMPARE(QFile::permissions(path()), mine);
#endif
}

void TestXmlSettings::saveFailures()
{
    // Into a folder that does not exist.
    XmlSettings nowhere(m_dir->filePath(QStringLiteral("missing/config.xml")));
    // A failed save reports false and does not create the missing folder on the way.
    QVERIFY(!nowhere.save());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("missing"))));

    // Where something that is not a file stands in the way.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("config.xml")));
    XmlSettings blocked(path());
    // This store was not loaded first. It is load that sets a stranger aside; a save on its own
    // refuses and leaves the folder where it is.
    QVERIFY(!blocked.save());
    QVERIFY(QFileInfo(path()).isDir());
    QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("config.xml")));

    // A save replaces the file whole: no temporary file is left behind.
    XmlSettings store(path());
    QVERIFY(store.save());
    // The second save meets an existing file where the first met none, so both creating and
    // replacing are covered before the folder is listed.
    QVERIFY(store.save());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("config.xml")});
}

void TestXmlSettings::twoCopiesSideBySide()
{
    // Two orders' copies, each with the file as it was at its start: each
    // save keeps what the other wrote meanwhile, and a value both set is the
    // last writer's.
    writeFile("<?xml version='1.0'?>\n<config><folders><download>/old</download></folders>"
              "<Kept.0.aaaaaaaa><enabled>@Variant(AAAAAQAB)</enabled></Kept.0.aaaaaaaa></config>\n");
    // Both load the same state, with "/old" as the download folder. From then on, each one's
    // memory falls behind the file as soon as the other saves.
    XmlSettings first(path()), second(path());
    first.load();
    second.load();
    first.group(QStringLiteral("Game.0.11111111")).setValue(QStringLiteral("enabled"), false);
    first.group(QStringLiteral("folders")).setValue(QStringLiteral("download"), QStringLiteral("/first"));
    QVERIFY(first.save());
    second.group(QStringLiteral("Movie.0.22222222")).setValue(QStringLiteral("enabled"), true);
    // second still remembers "/old" and knows nothing of the Game group. The save must write what
    // second itself changed on top of the file as it is now, not its whole memory.
    QVERIFY(second.save());
    second.group(QStringLiteral("folders")).setValue(QStringLiteral("download"), QStringLiteral("/second"));
    QVERIFY(second.save());
    first.group(QStringLiteral("Game.0.11111111")).setValue(QStringLiteral("enabled"), true);
    // first still holds "/first" in memory but has changed just "enabled" since its last save.
    // Writing that one change leaves the "/second" on disk alone.
    QVERIFY(first.save());

    XmlSettings later(path());
    later.load();
    QCOMPARE(later.group(QStringLiteral("Game.0.11111111")).value(QStringLiteral("enabled")), QVariant(true));
    QCOMPARE(later.group(QStringLiteral("Movie.0.22222222")).value(QStringLiteral("enabled")), QVariant(true));
    QCOMPARE(later.group(QStringLiteral("Kept.0.aaaaaaaa")).value(QStringLiteral("enabled")), QVariant(true));
    // first set it before second did; first's later save does not bring its old value back.
    QCOMPARE(later.group(QStringLiteral("folders")).value(QStringLiteral("download")), QVariant(QStringLiteral("/second")));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("config.xml")});
}

void TestXmlSettings::readOnlyFileStays()
{
    writeFile("<config><k>kept</k></config>");
    QFile::setPermissions(path(), QFile::ReadOwner);
    if (QFileInfo(path()).isWritable())
        QSKIP("Running with rights that ignore file permissions");
    XmlSettings store(path());
    store.load();
    store.setValue(QStringLiteral("k"), QStringLiteral("changed"));
    // On Unix, replacing a file by renaming another over it needs rights on the folder, not on the
    // file, so the file's own read-only mark has to be respected explicitly for the save to fail
    // here.
    QVERIFY(!store.save());
    QCOMPARE(fileBytes(), QByteArray("<config><k>kept</k></config>"));
}

void TestXmlSettings::strangersAtItsPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to another file") << "link";
    QTest::newRow("folder") << "folder";
    QTest::newRow("file over the size bound") << "large";
    QTest::newRow("elements nested too deep") << "deep";
}

void TestXmlSettings::strangersAtItsPlace()
{
    // Whatever stands at the file's place is neither read, nor followed, nor
    // waited for: it is set aside as it is, and the next save writes a
    // regular file of its own there.
    QFETCH(QString, kind);
    const QString notesPath = m_dir->filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(notesPath);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // Valid settings on purpose: if load followed the link, the lookup would give "notes"
        // instead of the default. The permissions are noted as well, because a change of mode made
        // through a link would land on this file.
        notes.write("<config><k>notes</k></config>");
    }
    const QFile::Permissions notesPermissions = QFile::permissions(notesPath);
    std::unique_ptr<FifoWatchdog> watchdog;
    if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        // Started before the store touches the path. A load that opens the FIFO then gets an end
        // of file and fails a check instead of hanging; an early return from the test still ends
        // the thread through the unique_ptr.
        watchdog = std::make_unique<FifoWatchdog>(path());
#else
        QSKIP("No FIFOs here");
#endif
    } else if (kind == QLatin1String("link")) {
        if (!QFile::link(notesPath, path()))
            QSKIP("No symbolic links here");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("config.xml")));
    } else if (kind == QLatin1String("large")) {
        // Well-formed: read, it would give its value.
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<config><k>large</k><!--");
        // The comment alone is as large as the bound, and the 36 bytes of markup around it push
        // the file over.
        file.write(QByteArray(XmlSettings::MaxFileBytes, 'x'));
        file.write("--></config>");
    } else if (kind == QLatin1String("deep")) {
        // The value comes before the nesting, so a reader that gave up halfway could already have
        // picked up "deep". The check for the default rules that out.
        const int depth = 20000;
        writeFile("<config><k>deep</k>" + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth)
                  + "</config>");
    }
    const QString before = describe(path());

    XmlSettings store(path());
    store.load();
    QCOMPARE(store.value(QStringLiteral("k"), QStringLiteral("default")), QVariant(QStringLiteral("default")));
    // Same description under the new name: a link still points to the same target, a file has the
    // same size and hash, and a FIFO is still neither file nor folder.
    QCOMPARE(describe(path() + QStringLiteral(".bad")), before);

    store.setValue(QStringLiteral("k"), QStringLiteral("mine"));
    QVERIFY(store.save());
    // Stops the helper thread before the saved file is examined. For the other kinds the pointer
    // is empty and this does nothing.
    watchdog.reset();
    const QFileInfo saved(path());
    QVERIFY(saved.isFile() && !saved.isSymLink());
    QVERIFY(fileBytes().contains("<k>mine</k>"));
    QVERIFY(QFileInfo(notesPath).isFile() && !QFileInfo(notesPath).isSymLink());
    QFile notes(notesPath);
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("<config><k>notes</k></config>"));
    QCOMPARE(QFile::permissions(notesPath), notesPermissions);
}

void TestXmlSettings::nestingUpToTheBound()
{
    // As deep as the bound allows, the root included: read and kept.
    const int inner = XmlSettings::MaxDepth - 3;
    const QByteArray deep = QByteArray("<a>").repeated(inner) + QByteArray("</a>").repeated(inner);
    writeFile("<config><g><k>" + deep + "</k></g><v>kept</v></config>");
    XmlSettings store(path());
    store.load();
    QCOMPARE(store.value(QStringLiteral("v")), QVariant(QStringLiteral("kept")));
    QVERIFY(!QFile::exists(path() + QStringLiteral(".bad")));
    store.setValue(QStringLiteral("w"), QStringLiteral("new"));
    QVERIFY(store.save());
    // Counts "<a" without the closing bracket because the innermost element is empty and may be
    // written as "<a/>". Closing tags begin with "</" and do not match.
    QCOMPARE(fileBytes().count("<a"), inner);
}

void TestXmlSettings::saveNeverWritesThroughALink()
{
    // A link put at the file's place while the program runs.
    const QString notesPath = m_dir->filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(notesPath);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("my notes");
    }
    const QFile::Permissions notesPermissions = QFile::permissions(notesPath);
    writeFile("<config><k>old</k></config>");
    XmlSettings store(path());
    store.load();
    // The swap happens after load, so the setting aside done there cannot help; save has to notice
    // the link itself.
    QVERIFY(QFile::remove(path()));
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shell shortcut on Windows, a file of its own, not a link");
#endif
    if (!QFile::link(notesPath, path()))
        QSKIP("No symbolic links here");
    store.setValue(QStringLiteral("k"), QStringLiteral("new"));
    QVERIFY(!store.save());
    QVERIFY(QFileInfo(path()).isSymLink());
    QFile notes(notesPath);
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("my notes"));
    QCOMPARE(QFile::permissions(notesPath), notesPermissions);

    // What was set waits for a save that can write a file of its own.
    QVERIFY(QFile::remove(path()));
    // The failed save must not have marked the change as written: without another setValue, this
    // one still has "new" to store.
    QVERIFY(store.save());
    QVERIFY(fileBytes().contains("<k>new</k>"));
}

void TestXmlSettings::waitsForAnotherCopysTurn()
{
    const QByteArray theirs("<?xml version='1.0'?>\n<config><Theirs.0.aaaaaaaa><enabled>@Variant(AAAAAQAB)"
                            "</enabled></Theirs.0.aaaaaaaa></config>\n");
    writeFile(theirs);
    XmlSettings mine(path());
    mine.load();
    mine.group(QStringLiteral("Mine.0.bbbbbbbb")).setValue(QStringLiteral("enabled"), true);

    // The other copy is in the middle of its save.
    QLockFile other(path() + QStringLiteral(".lock"));
    // The lock file lies beside the settings file, with ".lock" added to its name. Holding it
    // through a separate QLockFile plays the part of another copy; changing the name on one side
    // alone would make the two stop seeing each other.
    QVERIFY(other.tryLock(0));
    QVERIFY(!mine.save());
    QCOMPARE(fileBytes(), theirs);
    // It writes a group of its own meanwhile, and ends its turn.
    writeFile("<?xml version='1.0'?>\n<config><Theirs.0.aaaaaaaa><enabled>@Variant(AAAAAQAB)</enabled>"
              "</Theirs.0.aaaaaaaa><Later.1.cccccccc><enabled>@Variant(AAAAAQAA)</enabled></Later.1.cccccccc></config>\n");
    other.unlock();

    // The Later group was not in the file when mine was loaded, so it can survive only if save
    // reads the file again once it has the lock. Mine shows that the change refused before was
    // kept.
    QVERIFY(mine.save());
    XmlSettings later(path());
    later.load();
    QCOMPARE(later.group(QStringLiteral("Mine.0.bbbbbbbb")).value(QStringLiteral("enabled")), QVariant(true));
    QCOMPARE(later.group(QStringLiteral("Theirs.0.aaaaaaaa")).value(QStringLiteral("enabled")), QVariant(true));
    QCOMPARE(later.group(QStringLiteral("Later.1.cccccccc")).value(QStringLiteral("enabled")), QVariant(false));
}

void TestXmlSettings::connectionsPerFileRoundTrip()
{
    // Pairs of what is written and what must be read back: 0 is raised to 1 and 40 lowered to 16.
    // The exact comparison after the loop sees the file left by the last pair, so adding a pair at
    // the end changes the bytes expected there.
    const QList<std::pair<int, int>> cases = {{1, 1}, {7, 7}, {16, 16}, {0, 1}, {40, 16}};
    for (const auto &[written, read] : cases) {
        {
            XmlSettings store(path());
            storeConnectionsPerFile(store, written);
            QVERIFY(store.save());
        }
        XmlSettings store(path());
        store.load();
        QCOMPARE(storedConnectionsPerFile(store), read);
    }
    // An integer, in the form every value but text has.
    QCOMPARE(fileBytes(), QByteArray("<?xml version='1.0'?>\n"
                                     "<config>\n"
                                     " <transfer>\n"
                                     "  <connectionsPerFile>@Variant(AAAAAgAAAAAQ)</connectionsPerFile>\n"
                                     " </transfer>\n"
                                     "</config>\n"));
}

// Two outcomes need to be kept apart. A number out of range goes to the nearest end, so "-3" gives
// 1 and even the 23-digit number gives 16; a missing or non-numeric value gives the default, 4.
// "nan" needs its own row because it can be parsed as a floating-point number, yet no comparison
// with a limit holds for it.
void TestXmlSettings::connectionsPerFileAsStored_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<int>("connections");
    const auto stored = [](const QByteArray &text) {
        return "<transfer><connectionsPerFile>" + text + "</connectionsPerFile></transfer>";
    };
    QTest::newRow("none stored") << QByteArray() << 4;
    QTest::newRow("empty group") << QByteArray("<transfer/>") << 4;
    QTest::newRow("integer") << stored("@Variant(AAAAAgAAAAAM)") << 12;
    QTest::newRow("typed by hand") << stored("9") << 9;
    QTest::newRow("zero") << stored("0") << 1;
    QTest::newRow("negative") << stored("-3") << 1;
    QTest::newRow("one too many") << stored("17") << 16;
    QTest::newRow("beyond any integer") << stored("99999999999999999999999") << 16;
    QTest::newRow("not a number") << stored("many") << 4;
    QTest::newRow("nan") << stored("nan") << 4;
}

void TestXmlSettings::connectionsPerFileAsStored()
{
    QFETCH(QByteArray, element);
    QFETCH(int, connections);
    writeFile("<?xml version='1.0'?>\n<config>" + element + "</config>\n");
    XmlSettings store(path());
    store.load();
    QCOMPARE(storedConnectionsPerFile(store), connections);
}

void TestXmlSettings::speedLimitRoundTrip()
{
    // A negative limit is stored as 0, and both the smallest positive value and Maximum must come
    // back unchanged.
    const QList<std::pair<int, int>> cases = {{0, 0}, {4096, 4096}, {-5, 0}, {SpeedLimit::Maximum, SpeedLimit::Maximum}, {1, 1}};
    for (const auto &[written, read] : cases) {
        {
            XmlSettings store(path());
            storeSpeedLimitKiB(store, written);
            QVERIFY(store.save());
        }
        XmlSettings store(path());
        store.load();
        QCOMPARE(storedSpeedLimitKiB(store), read);
    }
    // Stops at the opening of the typed form, so this check does not depend on which pair was
    // written last.
    QVERIFY(fileBytes().contains(" <transfer>\n  <speedLimitKiB>@Variant("));
}

// Here the default and the lower end are both 0, so "-3" and "fast" give the same result for
// different reasons. A fraction is cut, not rounded: 100.7 gives 100. A number too large for an
// integer has to end at Maximum instead of wrapping round or falling back to 0.
void TestXmlSettings::speedLimitAsStored_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<int>("kib");
    const auto stored = [](const QByteArray &text) { return "<transfer><speedLimitKiB>" + text + "</speedLimitKiB></transfer>"; };
    QTest::newRow("none stored") << QByteArray() << 0;
    QTest::newRow("integer") << stored("@Variant(AAAAAgAAABAA)") << 4096;
    QTest::newRow("typed by hand") << stored("512") << 512;
    QTest::newRow("fraction") << stored("100.7") << 100;
    QTest::newRow("negative") << stored("-3") << 0;
    QTest::newRow("beyond any integer") << stored("99999999999999999999999") << SpeedLimit::Maximum;
    QTest::newRow("not a number") << stored("fast") << 0;
    QTest::newRow("nan") << stored("nan") << 0;
}

void TestXmlSettings::speedLimitAsStored()
{
    QFETCH(QByteArray, element);
    QFETCH(int, kib);
    writeFile("<?xml version='1.0'?>\n<config>" + element + "</config>\n");
    XmlSettings store(path());
    store.load();
    QCOMPARE(storedSpeedLimitKiB(store), kib);
}

// Supplies a main that runs on QCoreApplication, so the tests need no display. The .moc include
// after it is required because a class with Q_OBJECT is defined in this source file rather than in
// a header.
QTEST_GUILESS_MAIN(TestXmlSettings)
#include "tst_xmlsettings.moc"
