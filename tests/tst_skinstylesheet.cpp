// The skin's text rules: addresses, the body as text, the image tokens, the
// names that may become files, and the rewrite into references to the cache.
#include "core/skin/skinstylesheet.h"

#include <QDir>
#include <QtTest>

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without the ending then runs once per row and fetches the
// columns by name and type. Lambdas handed to the functions under test gather what is found or
// dropped, so both the result and the order of the reports are checked. Everything here works on
// strings: no widget, file or network is needed.
class TestSkinStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void addresses();
    void imageAddresses_data();
    void imageAddresses();
    void bodyText_data();
    void bodyText();
    void imageNames_data();
    void imageNames();
    void cacheableNames_data();
    void cacheableNames();
    void refusedNamesAreSkipped();
    void rewrite_data();
    void rewrite();
    void lookOnly_data();
    void lookOnly();
    void manyEscapes();
    void withoutImages_data();
    void withoutImages();
    void withoutSizes_data();
    void withoutSizes();
    void withSomeSizes();
};

void TestSkinStyleSheet::addresses()
{
    // Filled in one pass: a host or server field with a placeholder stays as it is.
    QCOMPARE(skin::styleSheetUrl(QStringLiteral("https://www.orvane.com:8080"), QStringLiteral("0001")),
             QStringLiteral("https://www.orvane.com:8080/css/0001.css"));
    QCOMPARE(skin::styleSheetUrl(QStringLiteral("http://h%2"), QStringLiteral("s%1")), QStringLiteral("http://h%2/css/s%1.css"));
    QCOMPARE(skin::imageUrl(QStringLiteral("https://h%2"), QStringLiteral("logo.png")), QStringLiteral("https://h%2/css/logo.png"));
}

void TestSkinStyleSheet::imageAddresses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "logo.png" << "http://h/css/logo.png";
    QTest::newRow("unreserved marks") << "a-b_c~d.png" << "http://h/css/a-b_c~d.png";
    // What a name holds is the name: it never ends the path nor reads as an escape.
    QTest::newRow("fragment mark") << "a#b.png" << "http://h/css/a%23b.png";
    QTest::newRow("percent") << "100%.png" << "http://h/css/100%25.png";
    // If the percent sign were left as it is, "%41" would be read as the letter A and the address
    // would ask for "aA.png". Encoded as "%2541" it decodes once, back to "a%41.png".
    QTest::newRow("percent and hex digits") << "a%41.png" << "http://h/css/a%2541.png";
    QTest::newRow("blank") << "new logo.png" << "http://h/css/new%20logo.png";
    QTest::newRow("non-ASCII as UTF-8") << "l\u00f6go.png" << "http://h/css/l%C3%B6go.png";
}

// The exact text is compared before it is parsed because QUrl's default mode is tolerant: it mends
// a stray percent sign by itself, so an unencoded "100%.png" would pass the round trip below.
void TestSkinStyleSheet::imageAddresses()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    const QString url = skin::imageUrl(QStringLiteral("http://h"), name);
    QCOMPARE(url, address);
    // Read back as the downloader reads it: the whole name, and nothing after it.
    const QUrl parsed(url);
    QCOMPARE(parsed.path(QUrl::FullyDecoded), QStringLiteral("/css/") + name);
    // An unencoded "a#b.png" would split here into the path "/css/a" and the fragment "b.png", and
    // the fragment is not sent to a server. A question mark would start a query in the same way.
    QVERIFY(!parsed.hasFragment());
    QVERIFY(!parsed.hasQuery());
}

void TestSkinStyleSheet::bodyText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("QWidget { color: red; }") << QStringLiteral("QWidget { color: red; }");
    // The length is given because the constructor would otherwise stop at the first zero and the
    // row would test nothing. The eight bytes are "a{}", a zero, "b{}" and a zero; only the first
    // three may come back.
    QTest::newRow("cut at the first zero") << QByteArray("a{}\0b{}\0", 8) << QStringLiteral("a{}");
    QTest::newRow("zero first") << QByteArray("\0a{}", 4) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // One character per byte, never decoded as UTF-8.
    QTest::newRow("8-bit") << QByteArray("/* \xc3\xa9 \xe9 */") << QStringLiteral("/* \u00c3\u00a9 \u00e9 */");
}

void TestSkinStyleSheet::bodyText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(skin::styleSheetText(body), text);
}

void TestSkinStyleSheet::imageNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names"); // to fetch
    QTest::addColumn<QStringList>("found"); // every token, as the scan meets it

    QTest::newRow("no token") << "QWidget { color: red; }" << QStringList() << QStringList();
    QTest::newRow("one") << "QPushButton { image: @IMG@logo.png@; }" << QStringList{"logo.png"}
                         << QStringList{"logo.png"};
    // Five tokens name three images. The returned list keeps each name where it first appeared, so
    // that an image is fetched once, while the callback hears of all five tokens, repeats
    // included.
    QTest::newRow("duplicates keep the first")
        << "@IMG@logo.png@ @IMG@bg.png@ @IMG@logo.png@ @IMG@a.png@ @IMG@bg.png@"
        << QStringList{"logo.png", "bg.png", "a.png"}
        << QStringList{"logo.png", "bg.png", "logo.png", "a.png", "bg.png"};
    QTest::newRow("adjacent") << "@IMG@a@@IMG@b@" << QStringList{"a", "b"} << QStringList{"a", "b"};
    // The scan goes on behind a match: the "@" that closed a opens nothing.
    QTest::newRow("shared at sign") << "@IMG@a@IMG@b@" << QStringList{"a"} << QStringList{"a"};
    // An empty name makes no token, and it must not use up the sign that follows. If "@IMG@@" were
    // taken as a match, only "IMG@a@" would be left and the image a would be lost; instead the
    // second "@IMG@" still opens a token.
    QTest::newRow("empty name") << "@IMG@@IMG@a@" << QStringList{"a"} << QStringList{"a"};
    QTest::newRow("unterminated") << "x: @IMG@logo.png;" << QStringList() << QStringList();
    QTest::newRow("case matters") << "@img@a.png@ @Img@b.png@" << QStringList() << QStringList();
    QTest::newRow("blanks and lines") << "@IMG@new logo.png@ @IMG@two\nlines@"
                                      << QStringList{"new logo.png", "two\nlines"}
                                      << QStringList{"new logo.png", "two\nlines"};
    // The scan does not judge names. Whether one may become a file is decided by
    // isCacheableName(), which is why these two are listed here and refused in the tables further
    // down.
    QTest::newRow("refused names are still names") << "@IMG@img/a.png@ @IMG@..@"
                                                   << QStringList{"img/a.png", ".."}
                                                   << QStringList{"img/a.png", ".."};
}

void TestSkinStyleSheet::imageNames()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, found);
    QStringList seen;
    QCOMPARE(skin::imageNames(text, [&seen](const QString &name) { seen << name; }), names);
    QCOMPARE(seen, found);
    // The callback may be left out, and the names returned must not depend on it.
    QCOMPARE(skin::imageNames(text), names);
}

// The table has no platform switch, so the rules of Windows file names hold on every system. A
// sheet's images are therefore accepted or refused alike wherever the program runs.
void TestSkinStyleSheet::cacheableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cacheable");
    QTest::newRow("plain") << "logo.png" << true;
    QTest::newRow("blank inside") << "new logo.png" << true;
    QTest::newRow("leading dot") << ".hidden.png" << true;
    QTest::newRow("non-ASCII") << "l\u00f6go.png" << true;
    QTest::newRow("no extension") << "logo" << true;

    QTest::newRow("folder part") << "img/a.png" << false;
    QTest::newRow("root") << "/etc/a.png" << false;
    QTest::newRow("backslash") << "img\\a.png" << false;
    // On Windows "C:a.png" means a file in the current folder of drive C, so joining it to the
    // cache folder would not keep it there. A colon further in, as in the next row, names a second
    // stream of the file a.png.
    QTest::newRow("drive") << "C:a.png" << false;
    QTest::newRow("stream") << "a.png:b" << false;
    QTest::newRow("parent") << ".." << false;
    // This would be an ordinary file name, but two dots in a row are refused wherever they stand,
    // not just when they form a whole folder part.
    QTest::newRow("two dots inside") << "a..png" << false;
    // Caught by the safe form rather than by the four marks above.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    // Windows cuts dots and blanks off the end of a name, so "logo.png." and "logo.png" would be
    // two names for one file.
    QTest::newRow("trailing dot") << "logo.png." << false;
    QTest::newRow("trailing blank") << "logo.png " << false;
    QTest::newRow("device") << "CON" << false;
    // A device name stays one on Windows when an extension follows, and its case does not matter,
    // so "nul.png" is refused like "CON" above.
    QTest::newRow("device with extension") << "nul.png" << false;
    QTest::newRow("wildcard") << "a*.png" << false;
    QTest::newRow("query") << "a.png?x=1" << false;
    QTest::newRow("control") << "a\tb.png" << false;
}

void TestSkinStyleSheet::cacheableNames()
{
    QFETCH(QString, name);
    QFETCH(bool, cacheable);
    QCOMPARE(skin::isCacheableName(name), cacheable);
}

// takeNextImage() works on the caller's list and eats it from the front. Refused names are removed
// on the way to the first good one, the good one is removed and returned, and an empty string says
// that nothing is left.
void TestSkinStyleSheet::refusedNamesAreSkipped()
{
    QStringList names{"img/a.png", "logo.png", "..", "C:x", "bg.png", "."};
    QCOMPARE(skin::takeNextImage(names), QStringLiteral("logo.png"));
    // The extra parentheses are for the macro: the preprocessor would otherwise split its
    // arguments at the commas inside the braces. "img/a.png" went together with "logo.png", while
    // the refused names behind it have not been looked at yet.
    QCOMPARE(names, (QStringList{"..", "C:x", "bg.png", "."}));
    QCOMPARE(skin::takeNextImage(names), QStringLiteral("bg.png"));
    // Only "." was left. It is dropped without being returned, so the list is empty although no
    // name came out; a further call on the empty list gives the same answer.
    QCOMPARE(skin::takeNextImage(names), QString());
    QVERIFY(names.isEmpty());
    QCOMPARE(skin::takeNextImage(names), QString());
}

void TestSkinStyleSheet::rewrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("rewritten");

    QTest::newRow("no token") << "QWidget { color: red; }" << "/c" << "QWidget { color: red; }";
    QTest::newRow("text around kept") << "a @IMG@x.png@ b @IMG@y.png@ c" << "/c"
                                      << "a url(\"/c/x.png\") b url(\"/c/y.png\") c";
    // Each token is replaced where it stands, so a name used twice gives two equal references. The
    // list of images to fetch holds that name once, and both references point to the one file.
    QTest::newRow("both tokens of a name, one file")
        << "A { image: @IMG@logo.png@; } B { image: @IMG@logo.png@; }" << "/home/u/.cache/o"
        << "A { image: url(\"/home/u/.cache/o/logo.png\"); } B { image: url(\"/home/u/.cache/o/logo.png\"); }";
    // The folder is given in the system's own form; the reference always has forward slashes.
    QTest::newRow("native folder")
        << "@IMG@logo.png@"
        << QDir::toNativeSeparators("C:/Users/U/AppData/Local/Microsoft/Windows/Temporary Internet Files")
        << "url(\"C:/Users/U/AppData/Local/Microsoft/Windows/Temporary Internet Files/logo.png\")";
    // Only a name that may be cached becomes a reference: none leads out of the folder.
    QTest::newRow("refused names stay tokens")
        << "@IMG@img/a.png@ @IMG@../../../../home/someone/x.png@ @IMG@ok.png@" << "/c"
        << "@IMG@img/a.png@ @IMG@../../../../home/someone/x.png@ url(\"/c/ok.png\")";
    // Quoted: what a name may hold ends neither the reference nor the rule.
    QTest::newRow("parentheses and blanks in a name") << "@IMG@a) b.png@" << "/c" << "url(\"/c/a) b.png\")";
    // The sign behind "a.png" closes the first token and cannot open another. The second token
    // never finds its closing sign, so its text stays as it came.
    QTest::newRow("unterminated left alone") << "@IMG@a.png@ @IMG@b.png" << "/c" << "url(\"/c/a.png\") @IMG@b.png";
#ifndef Q_OS_WIN
    // Legal in a folder name here; never read as a back-reference.
    QTest::newRow("folder with pattern marks") << "@IMG@a.png@" << "/c/\\1$1&" << "url(\"/c/\\1$1&/a.png\")";
#endif
}

void TestSkinStyleSheet::rewrite()
{
    QFETCH(QString, text);
    QFETCH(QString, folder);
    QFETCH(QString, rewritten);
    QCOMPARE(skin::rewriteImages(text, folder), rewritten);
}

// The blanks in the expected texts follow one rule. A dropped declaration takes the blanks before
// it and its semicolon along; one without a semicolon runs up to the closing brace and takes the
// blank there too. So "{ x: y; }" leaves "{ }", and "{ x: y }" leaves "{}".
void TestSkinStyleSheet::lookOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("dropped");

    QTest::newRow("look only") << "QStatusBar { background-color: #ff00ff; color: red }"
                               << "QStatusBar { background-color: #ff00ff; color: red }" << QStringList();
    QTest::newRow("text of a button")
        << "QPushButton#quitButton { color: red; qproperty-text: \"Update now\"; font-weight: bold; }"
        << "QPushButton#quitButton { color: red; font-weight: bold; }" << QStringList{"qproperty-text: \"Update now\""};
    // The semicolon inside the quotes belongs to the value. If it ended the declaration, "y'"
    // would be left over as a piece of its own.
    QTest::newRow("last declaration, no semicolon")
        << "QLineEdit { qproperty-text: 'C:/x;y' }" << "QLineEdit {}" << QStringList{"qproperty-text: 'C:/x;y'"};
    QTest::newRow("other properties") << "QCheckBox { qproperty-checked: true; qproperty-toolTip: \"x\"; qproperty-icon: url(a.png) }"
                                      << "QCheckBox {}"
                                      << QStringList{"qproperty-checked: true", "qproperty-toolTip: \"x\"",
                                                     "qproperty-icon: url(a.png)"};
    // An icon is kept only when its value is a single image token, and a size only when it is made
    // of numbers. The row above shows the same icon property dropped because its value is a url().
    QTest::newRow("icon from a token, sizes in numbers")
        << "QPushButton { qproperty-icon: @IMG@folder.png@; qproperty-iconSize: 16px 16px; qproperty-minimumSize: 10 }"
        << "QPushButton { qproperty-icon: @IMG@folder.png@; qproperty-iconSize: 16px 16px; qproperty-minimumSize: 10 }"
        << QStringList();
    // A pixmap takes the place of a label's words.
    QTest::newRow("pixmap") << "QLabel#downloadFolderLabel { qproperty-pixmap: @IMG@logo.png@; color: red }"
                            << "QLabel#downloadFolderLabel { color: red }"
                            << QStringList{"qproperty-pixmap: @IMG@logo.png@"};
    QTest::newRow("icon from a token and more") << "QPushButton { qproperty-icon: @IMG@a.png@ @IMG@b.png@; }"
                                                << "QPushButton { }" << QStringList{"qproperty-icon: @IMG@a.png@ @IMG@b.png@"};
    QTest::newRow("a size that is not numbers") << "QLabel { qproperty-iconSize: \"big\"; }" << "QLabel { }"
                                                << QStringList{"qproperty-iconSize: \"big\""};
    // Any url() in the incoming text is dropped, whatever its case, since only tokens lead to the
    // cache. The filter therefore has to run before rewriteImages(): afterwards it would throw out
    // the references written there.
    QTest::newRow("local images") << "QStatusBar { background-image: url(/some/local/file.png); color: blue; "
                                     "border-image: URL(\"../x.png\") 1 }"
                                  << "QStatusBar { color: blue;}"
                                  << QStringList{"background-image: url(/some/local/file.png)",
                                                 "border-image: URL(\"../x.png\") 1"};
    QTest::newRow("token image stays") << "QWidget { image: @IMG@logo.png@ }" << "QWidget { image: @IMG@logo.png@ }"
                                       << QStringList();
    // Escapes are read as the framework reads them, before anything else; a
    // comment parts what it stands in, and "q property-text" is no declaration.
    QTest::newRow("escapes and comments") << "QLabel { qproperty-t\\65xt: a; q/**/property-text: b; color: /* x; */ red }"
                                          << "QLabel { color:   red }"
                                          << QStringList{"qproperty-text: a", "q property-text: b"};
    QTest::newRow("braces and semicolons in strings stay")
        << "QLabel[x=\"}\"] { font-family: \"a;b}\"; }" << "QLabel[x=\"}\"] { font-family: \"a;b}\"; }" << QStringList();
    // The filter closes the rule itself, so its output is balanced even when the sheet breaks off
    // in the middle.
    QTest::newRow("unterminated rule") << "QLabel { color: red; qproperty-text: x" << "QLabel { color: red;}"
                                       << QStringList{"qproperty-text: x"};
    // A string ends at a line end, carriage return or form feed: what follows is rules.
    const QString bypass = QStringLiteral(
        "QPushButton#quitButton { border: 'x%1; } QPushButton#quitButton { qproperty-text: \"PWNED\"; } "
        "QLabel#downloadFolderLabel { qproperty-text: \"Skin wrote this:\"; } Y { z: 'q'; }");
    // The string in "border: 'x" stops at the line end, so "; }" closes the declaration and the
    // rule, and the next rule is read as a rule. The border goes because its string was never
    // closed; "z: 'q'" is complete and stays.
    const QString bypassKept = QStringLiteral("QPushButton#quitButton { } QPushButton#quitButton { } "
                                              "QLabel#downloadFolderLabel { } Y { z: 'q'; }");
    // The line end is encoded so that the row's name can be printed, "%0A" for a line feed. It is
    // passed as an argument and not as the format, so its percent sign is harmless to addRow().
    for (const char *end : {"\n", "\r", "\f", "\r\n"}) {
        QTest::addRow("string ended by %s", QByteArray(end).toPercentEncoding().constData())
            << bypass.arg(QLatin1String(end)) << bypassKept
            << QStringList{"border: 'x", "qproperty-text: \"PWNED\"", "qproperty-text: \"Skin wrote this:\""};
    }
    // An escaped line end goes on with the string, up to the quote of 'q': one
    // declaration with an escape, then a string that never ends.
    const QString escaped = bypass.arg(QLatin1String("\\\n"));
    // The expected report is cut from the input, from "border" to the very end. It still holds the
    // backslash and the line end as they were written, and the filter adds the closing brace of
    // the one rule left.
    QTest::newRow("escaped line end") << escaped << "QPushButton#quitButton {}"
                                      << QStringList{escaped.mid(escaped.indexOf(QLatin1String("border")))};
    // A comment becomes one blank, so the quotes inside it open no string. The three blanks before
    // "font-weight" are the one before the comment, the one in its place and the one after it.
    QTest::newRow("comment holding a quote")
        << "QPushButton { color: red; /* ' */ qproperty-text: \"PWNED\"; /* \" */ font-weight: bold }"
        << "QPushButton { color: red;   font-weight: bold }" << QStringList{"qproperty-text: \"PWNED\""};
    QTest::newRow("unterminated comment") << "A { color: red; } /* B { qproperty-text: x; }" << "A { color: red; }"
                                          << QStringList();
    // Hex escapes become the characters they name before the scanner runs.
    QTest::newRow("escaped braces") << "A \\7b  qproperty-text: x \\7d B { color: red }"
                                    << "A {} B { color: red }" << QStringList{"qproperty-text: x"};
    // Hexadecimal 70 is the letter p, and the r behind it is no hex digit, so the escape ends
    // there. The name is judged and reported in its decoded form.
    QTest::newRow("escaped name") << "A { q\\70roperty-text: x; color: red }" << "A { color: red }"
                                  << QStringList{"qproperty-text: x"};
    // Hexadecimal 22 is a double quote, which here opens a real string. Nothing closes it, so it
    // swallows the other declarations and the brace, and all of it is dropped as one declaration.
    QTest::newRow("escaped quote") << "A { font-family: \\22 x; qproperty-text: y; color: red }"
                                   << "A {}" << QStringList{"font-family: \" x; qproperty-text: y; color: red }"};
    QTest::newRow("other escape") << "A { \\qproperty-text: x; color: red }" << "A { color: red }"
                                  << QStringList{"\\qproperty-text: x"};
    // Nothing outside a plain rule stays (the framework reads a widget's own
    // sheet that it cannot parse as the declarations of "*").
    QTest::newRow("declaration outside a rule") << "qproperty-text: \"PWNED\"; A { color: red }"
                                                << " A { color: red }" << QStringList{"qproperty-text: \"PWNED\""};
    QTest::newRow("declaration at the end") << "A { color: red } qproperty-text: x" << "A { color: red }"
                                            << QStringList{"qproperty-text: x"};
    QTest::newRow("stray brace") << "} A { color: red }" << " A { color: red }" << QStringList();
    // A refused block goes whole, with the blocks nested in it, and is reported by its heading
    // followed by "{...}". The inner rule is not rescued or reported separately.
    QTest::newRow("at-rule") << "@media screen { A { qproperty-text: x } } B { color: red }" << " B { color: red }"
                             << QStringList{"@media screen {...}"};
    QTest::newRow("selector outside the plain forms") << "A:not(B) { color: red } C { color: blue }"
                                                      << " C { color: blue }" << QStringList{"A:not(B) {...}"};
    QTest::newRow("block inside a rule") << "A { color: red; B { qproperty-text: x } font-weight: bold }"
                                         << "A { color: red; font-weight: bold }" << QStringList{"B {...}"};
    QTest::newRow("plain selectors stay")
        << "QPushButton#quitButton:hover, QDialog > QLabel[text=\"a\"], .QLabel::indicator:!checked * { color: red }"
        << "QPushButton#quitButton:hover, QDialog > QLabel[text=\"a\"], .QLabel::indicator:!checked * { color: red }"
        << QStringList();
    QTest::newRow("gradients and colours stay")
        << "A { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fff, stop: 1 rgb(1, 2, 3)); "
           "margin: -1px 2.5em 50% .5ex !important }"
        << "A { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fff, stop: 1 rgb(1, 2, 3)); "
           "margin: -1px 2.5em 50% .5ex !important }"
        << QStringList();
    // This is what a missing semicolon looks like: the second name becomes part of the first
    // value. The whole declaration goes, the colour included, whereas the colons in the gradient
    // above are allowed because they stand inside parentheses.
    QTest::newRow("a colon outside parentheses") << "A { color: red qproperty-text: x }" << "A {}"
                                                 << QStringList{"color: red qproperty-text: x"};
    QTest::newRow("refused image names") << "A { image: @IMG@../../../../home/someone/x.png@; color: red; "
                                            "background-image: @IMG@ok.png@ }"
                                         << "A { color: red; background-image: @IMG@ok.png@ }"
                                         << QStringList{"image: @IMG@../../../../home/someone/x.png@"};
    // The apostrophe opens a string before the token is looked at as a name. That string runs over
    // the closing brace to the end of the text, which is why the report ends in " }".
    QTest::newRow("a quote in a token") << "A { image: @IMG@it's.png@ }" << "A {}"
                                        << QStringList{"image: @IMG@it's.png@ }"};
}

void TestSkinStyleSheet::lookOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(QStringList, dropped);
    QStringList seen;
    QCOMPARE(skin::lookOnly(text, [&](const QString &d) { seen << d; }), kept);
    QCOMPARE(seen, dropped);
}

void TestSkinStyleSheet::manyEscapes()
{
    // 16 MiB of escapes, each read in its place: replacing them one by one in
    // the text moved the rest of it every time: a quarter of an hour and more
    // at this size.
    const qsizetype count = (qsizetype(16) << 20) / 3;
    QString escapes;
    escapes.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        escapes += QLatin1String("\\41");
    // The escaped name stands behind the long run on purpose: its \65 must still be decoded to e
    // after more than five million escapes, or the declaration would slip through.
    const QString text = QStringLiteral("QLabel { font-family: %1; color: red } B { qproperty-t\\65xt: x }").arg(escapes);
    QStringList dropped;
    const QString kept = skin::lookOnly(text, [&](const QString &d) { dropped << d; });
    // Hexadecimal 41 is the letter A, so every three characters of input become one. The count is
    // 16777216 / 3, rounded down to 5592405.
    QCOMPARE(kept, QStringLiteral("QLabel { font-family: %1; color: red } B {}").arg(QString(count, QLatin1Char('A'))));
    QCOMPARE(dropped, QStringList{"qproperty-text: x"});
}

void TestSkinStyleSheet::withoutImages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("dropped");
    // big.png is refused.
    QTest::newRow("none refused") << "A { image: @IMG@a.png@; color: red }" << "A { image: @IMG@a.png@; color: red }"
                                  << QStringList();
    QTest::newRow("every declaration naming it")
        << "A { background-image: @IMG@big.png@; color: red } B { qproperty-icon: @IMG@big.png@ } C { image: @IMG@a.png@ }"
        << "A { color: red } B {} C { image: @IMG@a.png@ }"
        << QStringList{"background-image: @IMG@big.png@", "qproperty-icon: @IMG@big.png@"};
    // The declaration is the smallest piece that can be removed. One refused image takes the whole
    // value with it, although a.png alone would have been accepted.
    QTest::newRow("one of two in a value")
        << "A { border-image: @IMG@a.png@ 1 @IMG@big.png@; }" << "A { }" << QStringList{"border-image: @IMG@a.png@ 1 @IMG@big.png@"};
    QTest::newRow("a name that only begins alike") << "A { image: @IMG@big.png.png@ }" << "A { image: @IMG@big.png.png@ }"
                                                   << QStringList();
    // What the look filter drops goes as well.
    QTest::newRow("look filter too") << "A { qproperty-text: x; image: @IMG@big.png@ }" << "A {}"
                                     << QStringList{"qproperty-text: x", "image: @IMG@big.png@"};
}

void TestSkinStyleSheet::withoutImages()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(QStringList, dropped);
    QStringList seen;
    // The predicate is given the bare name without its token marks and compares all of it, so
    // "big.png.png" is not refused.
    const auto refused = [](const QString &name) { return name == QLatin1String("big.png"); };
    QCOMPARE(skin::withoutImages(text, refused, [&](const QString &d) { seen << d; }), kept);
    QCOMPARE(seen, dropped);
}

void TestSkinStyleSheet::withoutSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("dropped");
    // The names are matched without regard to case but reported as written. Minimum sizes stay,
    // while an icon size goes even though lookOnly() keeps it when it is in numbers.
    QTest::newRow("limits and sizes")
        << "QToolBar { qproperty-maximumSize: 0 0; color: red } QPushButton { max-width: 0; MAX-HEIGHT: 1px; width: 2px; "
           "height: 3px; min-width: 80px } QHeaderView { qproperty-maximumSectionSize: 1; qproperty-iconSize: 16px }"
        << "QToolBar { color: red } QPushButton { min-width: 80px } QHeaderView {}"
        << QStringList{"qproperty-maximumSize: 0 0", "max-width: 0", "MAX-HEIGHT: 1px", "width: 2px", "height: 3px",
                       "qproperty-maximumSectionSize: 1", "qproperty-iconSize: 16px"};
    // Names are compared whole: "border-width" and "line-height" end like the sizes dropped above
    // but are not among them.
    QTest::newRow("look stays") << "A { min-height: 10px; border-width: 2px; font-size: 12px; line-height: 3 }"
                                << "A { min-height: 10px; border-width: 2px; font-size: 12px; line-height: 3 }"
                                << QStringList();
}

void TestSkinStyleSheet::withoutSizes()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(QStringList, dropped);
    QStringList seen;
    QCOMPARE(skin::withoutSizes(text, [&](const QString &d) { seen << d; }), kept);
    QCOMPARE(seen, dropped);
}

void TestSkinStyleSheet::withSomeSizes()
{
    // Sizes are numbered in the order of the text, rule by rule.
    const QString text = QStringLiteral("A { max-width: 1px; color: red; width: 2px } B { qproperty-iconSize: 3 } "
                                        "C { qproperty-text: x; height: 4px }");
    // Builds the sheet that keeps just the sizes with the given numbers. The inner predicate holds
    // its own copy of the list and is asked with the number of a size, not with its name.
    const auto only = [&text](QList<int> kept) {
        return skin::withSizes(text, [kept](int index) { return kept.contains(index); });
    };
    QCOMPARE(only({}), skin::withoutSizes(text));
    // The numbers are 0 for max-width, 1 for width, 2 for the icon size and 3 for height. The
    // colour and the text property are no sizes and take no number, so a caller must not count
    // declarations.
    QCOMPARE(only({1, 3}), QStringLiteral("A { color: red; width: 2px } B {} C { height: 4px }"));
    // Keeping every size is the same as the look filter alone: the text property in C is dropped
    // either way.
    QCOMPARE(only({0, 1, 2, 3}), skin::lookOnly(text));
}

// No application object is created, so these tests run without a display. A test that needs a
// widget would have to use another main macro.
QTEST_APPLESS_MAIN(TestSkinStyleSheet)
#include "tst_skinstylesheet.moc"
