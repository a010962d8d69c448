/*
 * Checks the translation catalogues in two forms. The .ts sources are parsed by readCatalogue and
 * compared with the messages lupdate extracts from the code and with one another; the loaded form,
 * under ":/pakto_v2_", is asked for sample texts and plural forms through QTranslator.
 * initTestCase must run first, because it fills the message list that codeMessagesInCatalogue
 * compares with. The file comparisons identify a message by the string key() builds, so its format
 * decides what counts as the same message. A last test covers the framework's own catalogue.
 */
#include "core/host/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QMultiHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Message
{
    QString context;
    QString source;
    // A plural message: its texts come from the numerusform children, and the translation element
    // has no text of its own to read.
    bool numerus = false;
    QStringList translations; // the non-empty texts lrelease would compile
    bool untranslated = false; // unfinished, or a text or plural form is empty
    bool dropped = false;      // vanished or obsolete: lrelease leaves it out
};

// On a read error, messages may be empty or hold what was parsed before the error, so check error
// before trusting the rest.
struct Catalogue
{
    QString language;
    QList<Message> messages;
    QString error;
};

// Walks the XML as a stream and reacts to start elements. A message is appended as soon as its
// element opens, and the source, translation and numerusform elements that follow fill in the last
// entry. The isEmpty() guards keep last() from being called on an empty list when such an element
// turns up before any message.
Catalogue readCatalogue(const QString &path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = file.errorString();
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    // Outlives the iteration because a context is named once, ahead of its messages, and applies
    // until the next name element.
    QString context;
    // Kept outside the loop because the numerusform elements arrive in later iterations than the
    // translation element whose type decides this.
    bool dropped = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"TS") {
            catalogue.language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            Message message;
            message.context = context;
            message.numerus = xml.attributes().value(QLatin1String("numerus")) == u"yes";
            catalogue.messages.append(message);
        } else if (name == u"source" && !catalogue.messages.isEmpty()) {
            catalogue.messages.last().source = xml.readElementText();
        } else if (name == u"translation" && !catalogue.messages.isEmpty()) {
            // lrelease leaves out vanished and obsolete messages, but it
            // does compile unfinished ones that carry a text.
            const auto type = xml.attributes().value(QLatin1String("type"));
            dropped = type == u"vanished" || type == u"obsolete";
            Message &message = catalogue.messages.last();
            message.dropped = dropped;
            // An unfinished message counts as untranslated even when it carries a text; that text
            // is still collected below.
            message.untranslated = type == u"unfinished";
            // readElementText() raises an error on child elements by default, so a plural message
            // must leave its numerusform children to later rounds of the loop.
            if (!message.numerus) {
                const QString text = xml.readElementText();
                if (!dropped && !text.isEmpty())
                    message.translations.append(text);
                message.untranslated = message.untranslated || text.isEmpty();
            }
        } else if (name == u"numerusform" && !catalogue.messages.isEmpty()) {
            const QString text = xml.readElementText();
            Message &message = catalogue.messages.last();
            if (!dropped && !text.isEmpty())
                message.translations.append(text);
            // One empty form is enough to mark the whole message, and a later filled form does not
            // clear the mark.
            message.untranslated = message.untranslated || text.isEmpty();
        }
    }
    // Covers malformed XML as well as errors raised by readElementText(). The messages read so far
    // stay in the result.
    if (xml.hasError())
        catalogue.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return catalogue;
}

// The markers QString::arg and the plural translation replace; %L1 and %Ln
// are the same markers with locale formatting.
QStringList placeholders(const QString &text)
{
    // Matches %1 to %99 and %n. The capture leaves out the L, so "%L1 of %2" gives "%1" and "%2".
    // %0 is no marker, and of "%123" just "%12" is taken.
    static const QRegularExpression marker(QStringLiteral("%L?([1-9][0-9]?|n)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.append(QLatin1Char('%') + it.next().captured(1));
    // Sorting lets a translation reorder its markers: "%2: %1" equals "%1: %2". Repeats stay in
    // the list, so a marker used twice in the source must appear twice in the translation.
    found.sort();
    return found;
}

// Identity of a message across catalogues, also shown in failure messages. The plural suffix makes
// a text that is plural in the code and plain in a catalogue two different messages.
// Disambiguation comments are not part of it.
QString key(const Message &message)
{
    return message.context + QStringLiteral(" | ") + message.source
        + (message.numerus ? QStringLiteral(" (plural)") : QString());
}

QFileInfoList catalogueFiles()
{
    return QDir(QStringLiteral(TRANSLATIONS_DIR))
        .entryInfoList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
}

// Gives the calling test one row for each catalogue file, named after the file, with its absolute
// path as data.
void addCatalogueRows()
{
    QTest::addColumn<QString>("path");
    const QFileInfoList files = catalogueFiles();
    for (const QFileInfo &file : files)
        QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
    // Without this row an empty directory would leave nothing to test. The empty path cannot be
    // opened, so the test fails under a row name that shows where it looked.
    if (files.isEmpty())
        QTest::newRow("no catalogue in " TRANSLATIONS_DIR) << QString();
}

// Languages whose catalogue must translate every message; en only adjusts a
// few texts and it is not translated yet.
const QStringList completeLanguages = {QStringLiteral("de"), QStringLiteral("es"),
                                       QStringLiteral("fr"), QStringLiteral("sk")};

} // namespace

// QtTest runs the private slots: initTestCase once before the others, then the tests, with one
// call for each row that the slot of the same name plus _data adds. If initTestCase fails, the
// tests are not run.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void codeMessagesInCatalogue_data();
    void codeMessagesInCatalogue();
    void placeholdersKept_data();
    void placeholdersKept();
    void sameMessagesEverywhere_data();
    void sameMessagesEverywhere();
    void cataloguesLoad_data();
    void cataloguesLoad();
    void translatedTexts_data();
    void translatedTexts();
    void slovakPluralForms_data();
    void slovakPluralForms();
    void frameworkCatalogue();

private:
    // What lupdate finds in the sources, in the contexts it files them under.
    Catalogue code;
};

// Extracts the messages from the sources into a temporary .ts file and reads it with the same
// parser as the catalogues, so that the keys are comparable. The directory goes away when the
// function returns, hence the result is kept in the member.
void TestTranslations::initTestCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString extracted = dir.filePath(QStringLiteral("code.ts"));
    QProcess lupdate;
    // Puts error output into the same stream, so that readAll() below returns everything there is
    // to show on failure.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(LUPDATE_PATH),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(SOURCES_DIR), QStringLiteral("-ts"), extracted});
    // Also returns false when the program could not be started; errorString() then tells why, as
    // it does after the 60 second limit.
    QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
    const QByteArray output = lupdate.readAll();
    // The exit code means something after a normal exit alone, so the status is tested first.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, output.constData());
    // Its warnings (a tr() outside a class) help to read a failure below.
    if (!output.trimmed().isEmpty())
        qWarning("lupdate: %s", output.trimmed().constData());
    code = readCatalogue(extracted);
    QVERIFY2(code.error.isEmpty(), qPrintable(code.error));
    // Guards against an extraction that succeeds but finds next to nothing: with an empty list
    // codeMessagesInCatalogue would pass without comparing anything.
    QVERIFY(code.messages.size() > 50);
}

void TestTranslations::codeMessagesInCatalogue_data()
{
    addCatalogueRows();
}

// Every text the code asks for is in the catalogue, in the context the code
// asks in and not set aside as vanished: otherwise it shows in English.
void TestTranslations::codeMessagesInCatalogue()
{
    QFETCH(QString, path);
    const Catalogue catalogue = readCatalogue(path);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(path + QStringLiteral(": ") + catalogue.error));

    // Holds the full keys that decide whether a message is present; the hash below serves the hint
    // in the failure text.
    QSet<QString> present;
    QMultiHash<QString, QString> contextsOf; // source -> contexts it is filed under
    for (const Message &message : catalogue.messages) {
        if (message.dropped)
            continue;
        present.insert(key(message));
        contextsOf.insert(message.source, message.context);
    }
    QStringList missing;
    // The comparison goes one way: a catalogue entry that the code no longer uses is not reported
    // here.
    for (const Message &message : code.messages) {
        if (present.contains(key(message)))
            continue;
        QString line = key(message);
        // Looks the source up without its context, to tell a moved text from a new one. If
        // "Launch" is asked for in ProductFile but filed under Product, the line ends with "(the
        // catalogue files it under: Product)". If the hint names the same context, the difference
        // is the plural mark.
        const QStringList elsewhere = contextsOf.values(message.source);
        if (!elsewhere.isEmpty())
            line += QStringLiteral("   (the catalogue files it under: %1)").arg(elsewhere.join(QStringLiteral(", ")));
        missing.append(line);
    }
    missing.sort();
    // One line each: a long list would be cut in the failure message.
    for (const QString &line : std::as_const(missing))
        qWarning("missing in %s: %s", qPrintable(QFileInfo(path).fileName()), qPrintable(line));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 texts of the code (context | source, listed above) are "
                                                          "missing in %2")
                                               .arg(missing.size())
                                               .arg(QFileInfo(path).fileName())));
}

void TestTranslations::placeholdersKept_data()
{
    addCatalogueRows();
}

// Compares the markers of each non-empty text with those of its source. Plural forms are checked
// one by one, so a singular form must keep %n too: "1 day" written out for "%n day(s)" would fail.
// Dropped messages have no collected texts and pass.
void TestTranslations::placeholdersKept()
{
    QFETCH(QString, path);
    const Catalogue catalogue = readCatalogue(path);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(path + QStringLiteral(": ") + catalogue.error));
    QVERIFY(!catalogue.messages.isEmpty());

    QStringList faults;
    for (const Message &message : catalogue.messages) {
        const QStringList expected = placeholders(message.source);
        for (const QString &translation : message.translations) {
            if (placeholders(translation) != expected)
                faults.append(key(message) + QStringLiteral(" -> ") + translation);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestTranslations::sameMessagesEverywhere_data()
{
    addCatalogueRows();
}

// A source that differs in one catalogue is a text that language never shows
// translated, so every catalogue carries the same messages.
void TestTranslations::sameMessagesEverywhere()
{
    QFETCH(QString, path);
    const Catalogue catalogue = readCatalogue(path);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(path + QStringLiteral(": ") + catalogue.error));

    // The union over the catalogues, this one included, is the reference. With A and B in de but A
    // alone in sk, the sk row fails with B missing and the de row passes. Dropped messages are
    // counted on both sides.
    QSet<QString> all;
    const QFileInfoList files = catalogueFiles();
    for (const QFileInfo &file : files) {
        // The loop keeps the whole temporary Catalogue alive, since its range is a member of it. A
        // file that fails to parse is not reported here but in its own row, which checks the
        // error.
        for (const Message &message : readCatalogue(file.absoluteFilePath()).messages)
            all.insert(key(message));
    }
    QSet<QString> own;
    QStringList untranslated;
    for (const Message &message : catalogue.messages) {
        // Stops at the first key that occurs twice in this catalogue; a plain and a plural message
        // with the same source are not twins, as their keys differ.
        QVERIFY2(!own.contains(key(message)), qPrintable(QStringLiteral("twice: ") + key(message)));
        own.insert(key(message));
        if (message.untranslated)
            untranslated.append(key(message));
    }
    QStringList missing = (all - own).values();
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing:\n") + missing.join(QLatin1Char('\n'))));

    // Compares the language attribute exactly as the file writes it, so "de_DE" would not count as
    // "de" and its untranslated texts would be tolerated.
    if (completeLanguages.contains(catalogue.language)) {
        QVERIFY2(untranslated.isEmpty(),
                 qPrintable(QStringLiteral("untranslated:\n") + untranslated.join(QLatin1Char('\n'))));
    }
}

// "loads" is what load() returns, "translates" whether the loaded catalogue holds any text. The it
// row needs both, since an empty catalogue loads and yet translates nothing.
void TestTranslations::cataloguesLoad_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("translates");
    QTest::newRow("de") << "de_DE" << true << "de" << true;
    QTest::newRow("es") << "es_ES" << true << "es" << true;
    QTest::newRow("fr") << "fr_BE" << true << "fr" << true;
    QTest::newRow("sk") << "sk_SK" << true << "sk" << true;
    QTest::newRow("en") << "en_GB" << true << "en" << true;
    QTest::newRow("it is present and empty") << "it_IT" << true << "it" << false;
    QTest::newRow("pt_BR has none") << "pt_BR" << false << "" << false;
}

// The program asks for ":/pakto_v2_" and the locale name and relies on the
// translator's fallback to the bare language.
void TestTranslations::cataloguesLoad()
{
    QFETCH(QString, locale);
    QFETCH(bool, loads);
    QFETCH(QString, language);
    QFETCH(bool, translates);

    QTranslator translator;
    // When a name is not found, load() cuts it at the last '_' or '.' and tries again:
    // ":/pakto_v2_fr_BE" leads to ":/pakto_v2_fr".
    QCOMPARE(translator.load(QStringLiteral(":/pakto_v2_") + locale), loads);
    // The language comes from the loaded file, so "fr" for fr_BE shows which catalogue the
    // fallback reached. It is empty when nothing was loaded.
    QCOMPARE(translator.language(), language);
    QCOMPARE(!translator.isEmpty(), translates);
    // Asked directly, a translator returns an empty string for a text it lacks. Rows that expect
    // translations therefore need this title in their catalogue, en included.
    QCOMPARE(translator.translate("DownloadManager", "DownloadManager").isEmpty(), !translates);
}

// n is the count for plural texts and -1 for the others. QtTest takes a plain literal as a UTF-8
// QString, so the columns passed on as const char* wrap theirs in QByteArray. Markers such as %1
// stay in the expected text, because arg() is not called.
void TestTranslations::translatedTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");

    QTest::newRow("en title") << "en_US" << QByteArray("DownloadManager") << QByteArray("DownloadManager") << -1
                              << "Download Manager";
    QTest::newRow("en failure text") << "en_US" << QByteArray("DownloadManager")
                                     << QByteArray("Couldn't retrieve order informations") << -1
                                     << "Couldn't retrieve your order informations";
    QTest::newRow("en tool tip") << "en_US" << QByteArray("DownloadManager") << QByteArray("Up download priority")
                                 << -1 << "Augment priority";
    // A text the catalogue lacks comes back as its source, so here the expected text equals the
    // source.
    QTest::newRow("en leaves the rest built in") << "en_US" << QByteArray("ProductFile")
                                                 << QByteArray("Error code %1: %2") << -1 << "Error code %1: %2";
    QTest::newRow("en one day") << "en_US" << QByteArray("QObject") << QByteArray("%n day(s)") << 1 << "1 day";
    QTest::newRow("en two days") << "en_US" << QByteArray("QObject") << QByteArray("%n day(s)") << 2 << "2 days";
    // Zero takes the plural form in English but the singular in French, as the next row shows.
    QTest::newRow("en no minutes") << "en_US" << QByteArray("QObject") << QByteArray("%n min(s)") << 0 << "0 mins";
    QTest::newRow("fr zero is singular") << "fr_FR" << QByteArray("QObject") << QByteArray("%n hour(s)") << 0
                                         << "0 heure";
    QTest::newRow("de line breaks kept") << "de_DE" << QByteArray("Product")
                                         << QByteArray("Downloading: %1\nSpeed: %2/s\nTime left: %3") << -1
                                         << "Download: %1\nGeschwindigkeit: %2/s\nRestzeit: %3";
    QTest::newRow("de file that cannot be opened")
        << "de_DE" << QByteArray("ProductFile") << QByteArray("Couldn't open file %1, reason was: %2") << -1
        << "Die Datei %1 konnte nicht geöffnet werden, Grund: %2";
    QTest::newRow("de failure sentence") << "de_DE" << QByteArray("TransferProblem")
                                         << QByteArray("The server reported an error (HTTP %1).") << -1
                                         << "Der Server hat einen Fehler gemeldet (HTTP %1).";
    // Start and Launch show at once: two verbs.
    QTest::newRow("sk launch") << "sk_SK" << QByteArray("Product") << QByteArray("Launch") << -1 << "Otvoriť";
    QTest::newRow("sk start") << "sk_SK" << QByteArray("DownloadManager") << QByteArray("Start") << -1 << "Spustiť";
    QTest::newRow("de failed product") << "de_DE" << QByteArray("DownloadManager")
                                       << QByteArray("The download of '%1' failed. Press Start to try again.") << -1
                                       << "Der Download von „%1“ ist fehlgeschlagen. Mit „Starten“ wird er erneut versucht.";
    QTest::newRow("sk error answer") << "sk_SK" << QByteArray("DownloadManager") << QByteArray("Canceled order") << -1
                                     << "Zrušená objednávka";
}

// Goes through QCoreApplication instead of the translator itself, so that the fallback to the
// source text and the replacement of %n are tested as well.
void TestTranslations::translatedTexts()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(int, n);
    QFETCH(QString, text);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/pakto_v2_") + locale));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString translated = QCoreApplication::translate(context.constData(), source.constData(), nullptr, n);
    // Taken out before the comparison, because QCOMPARE leaves the function when it fails; the
    // next row then starts without this catalogue.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(translated, text);
}

void TestTranslations::slovakPluralForms_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("days") << QByteArray("%n day(s)");
    QTest::newRow("hours") << QByteArray("%n hour(s)");
    QTest::newRow("minutes") << QByteArray("%n min(s)");
    QTest::newRow("seconds") << QByteArray("%n sec(s)");
}

// Slovak has three forms: 1; 2 to 4; everything else, 0 and 22 included.
void TestTranslations::slovakPluralForms()
{
    QFETCH(QByteArray, source);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/pakto_v2_sk")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Replaces the number by "#", so that texts for different counts can be compared: with the
    // same plural form, 5 and 22 give the same string.
    const auto form = [&](int n) {
        return QCoreApplication::translate("QObject", source.constData(), nullptr, n)
            .replace(QString::number(n), QStringLiteral("#"));
    };
    // One sample count for each form; the other counts below must give the same text as their
    // sample.
    const QString one = form(1), few = form(3), many = form(5);
    // What form() would return without a translation, for example "# day(s)" for "%n day(s)".
    const QString untranslated = QString::fromLatin1(source).replace(QStringLiteral("%n"), QStringLiteral("#"));
    // These lists must be built while the translator is installed; after its removal form() would
    // return the source text.
    const QStringList fewCounts = {form(2), form(4)};
    const QStringList manyCounts = {form(0), form(11), form(22), form(100)};
    QCoreApplication::removeTranslator(&translator);

    QVERIFY2(one != untranslated, qPrintable(one));
    const QString forms = QStringList({one, few, many}).join(QStringLiteral(", "));
    // All three pairs are compared, since two equal forms would let the checks on the counts below
    // pass for the wrong form.
    QVERIFY2(one != few && few != many && one != many, qPrintable(forms));
    // Two copies of the sample, one for each count in the list: 2 and 4 must read like 3. In the
    // same way 0, 11, 22 and 100 must read like 5.
    QCOMPARE(fewCounts, QStringList(2, few));
    QCOMPARE(manyCounts, QStringList(4, many));
}

// The framework's own texts (the folder dialog, a box's standard buttons)
// come in the program's language from the framework's catalogue.
void TestTranslations::frameworkCatalogue()
{
    // Nothing here calls installTranslator(), so the lookups below rely on this function having
    // installed what it returns.
    const auto translator = installFrameworkTranslation(QStringLiteral("de_DE"));
    QVERIFY2(translator, qPrintable(frameworkTranslationFolders().join(QStringLiteral(", "))));
    // Context and source must match the framework's own strings exactly, otherwise the English
    // text comes back and the comparison fails.
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    const QString abort = QCoreApplication::translate("QPlatformTheme", "Abort");
    // Both texts are already fetched, so the translator can go before the comparisons, which may
    // leave the function early.
    QCoreApplication::removeTranslator(translator.get());
    QCOMPARE(lookIn, QStringLiteral("Suchen in:"));
    QCOMPARE(abort, QStringLiteral("Abbrechen"));
    // None for a language the framework has no catalogue of.
    QVERIFY(!installFrameworkTranslation(QStringLiteral("xx_YY")));
}

// Creates a QCoreApplication without any GUI, which is enough for installing translators and
// running lupdate. The moc include has to follow because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
