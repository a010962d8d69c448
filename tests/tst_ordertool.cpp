/*
 * Runs the built order tool as a separate process and judges it by exit code, printed text and the
 * files it leaves. Executables are tagged in place and compared with the bytes read beforehand,
 * while replies, error answers and signatures are read back through the order library linked in
 * here. A new temporary folder for each test function and each data row lets the tests use fixed
 * file names. Tagging and signing refusals must give a reason and leave no altered or new output.
 * Tests that sign call keygen first and are skipped without libcrypto.
 */
#include "core/order/filerecord.h"
#include "core/order/orderreply.h"
#include "core/order/ordertag.h"
#include "core/order/replysignature.h"
#include "tagfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// The outcome of one process. exitCode stays -1 with both texts empty when the program did not
// start or ran past the limit in run(), and it is -1 after a crash as well. A bare test for a
// non-zero code would accept those cases, so the refusal tests also look at the error text or the
// files.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends, for at most 60 seconds. waitForFinished() also returns false when
// the program could not be started, so both cases come back as the untouched Run. A program still
// running then is killed when process goes out of scope.
Run run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    Run result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Run ordertool(const QStringList &args)
{
    return run(QStringLiteral(ORDERTOOL_PATH), args);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper, not from the test that called it: a failed write
// is recorded as a failure, but the caller runs on. Leaving the function closes the file and so
// flushes it.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A Windows executable's head: "MZ", a DOS stub, the PE header at peOffset.
QByteArray peImage(quint32 peOffset)
{
    // The pattern i * 7 + 3 gives neighbouring bytes different values, so a stray or shifted write
    // shows up when images are compared. Byte 64, for instance, is 451 modulo 256, which is 195.
    QByteArray image(1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + 3);
    image[0] = 'M';
    image[1] = 'Z';
    // The offset field takes bytes 60 to 63, so the space for a tag starts at 64 and ends where
    // the PE header begins.
    qToLittleEndian(peOffset, image.data() + 0x3c);
    image.replace(int(peOffset), 4, QByteArray("PE\0\0", 4));
    return image;
}

const QStringList orvArgs = {QStringLiteral("--process"), QStringLiteral("ORV"), QStringLiteral("--id"),
                             QStringLiteral("12345678"), QStringLiteral("--code"), QStringLiteral("AB12CD34"),
                             QStringLiteral("--server"), QStringLiteral("0001")};

} // namespace

class TestOrderTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tagsOurExecutable_data();
    void tagsOurExecutable();
    void tagsWindowsExecutable();
    void refusals_data();
    void refusals();
    void buildsAnOrderReply();
    void buildsErrorAnswers_data();
    void buildsErrorAnswers();
    void signsReplies();
    void signingRefusals_data();
    void signingRefusals();
    void buildTakesTheKeygenKey();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row. Without a new
// folder the second row would fail, because QFile::copy() does not overwrite an existing file.
// Replacing the pointer deletes the previous folder.
void TestOrderTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOrderTool::tagsOurExecutable_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("probed");
    QTest::addColumn<QString>("read");
    QTest::newRow("ORV") << orvArgs << "ORV|12345678|AB12CD34|0001"
                         << "process: ORV\nid: 12345678\ncode: ********\nserver: 0001\n";
    QTest::newRow("VEMA") << QStringList{"--process", "VEMA", "--id", "87654321", "--server", "0042"}
                          << "VEMA|87654321||0042" << "process: VEMA\nid: 87654321\ncode: \nserver: 0042\n";
}

void TestOrderTool::tagsOurExecutable()
{
    QFETCH(QStringList, args);
    QFETCH(QString, probed);
    QFETCH(QString, read);
    // The probe prints the tag it reads from its own image at run time.
    const QString copy = m_dir->filePath(QStringLiteral("tagprobe"));
    // The tag is written in place, so the test works on a copy. QFile::copy() carries the
    // permissions over, which keeps the copy executable.
    QVERIFY(QFile::copy(QStringLiteral(TAGPROBE_PATH), copy));
    QCOMPARE(run(copy, {}).out, QStringLiteral("|||\n"));

    const QByteArray before = readAll(copy);
    const Run tag = ordertool(QStringList{QStringLiteral("tag"), copy} + args);
    QVERIFY2(tag.exitCode == 0, qPrintable(tag.err));
    QCOMPARE(run(copy, {}).out, probed + QLatin1Char('\n'));
    QCOMPARE(ordertool({QStringLiteral("read"), copy}).out, read);

    // Only the window changed.
    const QByteArray after = readAll(copy);
    QCOMPARE(after.size(), before.size());
    // The window is looked up in the tagged file, so tagging must also leave it possible to find
    // again. Everything before the offset and everything from 75 bytes after it has to be as it
    // was; the bytes between may change.
    const TagWindowLocation location = locateTagWindow(copy);
    QVERIFY(location.isValid());
    QCOMPARE(after.left(location.offset), before.left(location.offset));
    QCOMPARE(after.mid(location.offset + 75), before.mid(location.offset + 75));
}

void TestOrderTool::tagsWindowsExecutable()
{
    const QString exe = m_dir->filePath(QStringLiteral("setup.exe"));
    const QByteArray before = peImage(0x80);
    writeAll(exe, before);

    const Run tag = ordertool(QStringList{QStringLiteral("tag"), exe} + orvArgs);
    QVERIFY2(tag.exitCode == 0, qPrintable(tag.err));
    const QByteArray after = readAll(exe);
    // With the PE header at 128 there are 64 bytes of room from byte 64 on. The tool must write
    // exactly the serialized tag there: the bytes behind it keep their old pattern, so the rest of
    // the room is not padded or cleared.
    const QByteArray expected = serializeOrderTag({"ORV", "12345678", "AB12CD34", "0001"});
    QCOMPARE(after.mid(64, expected.size()), expected);
    QCOMPARE(after.left(64), before.left(64));
    QCOMPARE(after.mid(64 + expected.size()), before.mid(64 + expected.size()));

    const Run read = ordertool({QStringLiteral("read"), exe, QStringLiteral("--show-code")});
    QCOMPARE(read.out, QStringLiteral("process: ORV\nid: 12345678\ncode: AB12CD34\nserver: 0001\n"));
}

void TestOrderTool::refusals_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a copy of the probe
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    // The room is the PE offset minus 64: 0x60 is 96, which leaves 32 bytes, too few for this tag,
    // though it fits into the 64 bytes of the image at 0x80. An offset of 0x20 lies before byte 64
    // and must count as 0, not as a negative number.
    QTest::newRow("tag would reach the PE header") << peImage(0x60) << orvArgs << "has room for 32";
    QTest::newRow("PE header inside the window") << peImage(0x20) << orvArgs << "has room for 0";
    // The field values alone take 3 + 60 + 1 + 1 = 65 bytes, so it is what the serialized form
    // adds to them that takes this tag past the 75 bytes of the window.
    QTest::newRow("more than 75 bytes")
        << QByteArray() << QStringList{"--process", "ORV", "--id", QString(60, QLatin1Char('1')), "--code", "C", "--server", "S"}
        << "has room for 75";
    QTest::newRow("not an executable") << QByteArray("just some text, no marker\n") << orvArgs
                                       << "neither a Windows executable";
    QTest::newRow("truncated DOS header") << QByteArray("MZ\x90\x00", 4) << orvArgs << "too short";
    const QByteArray probe = readAll(QStringLiteral(TAGPROBE_PATH));
    // Two images in a row hold the marker twice. The tool must refuse rather than pick one, since
    // the program might read the other.
    QTest::newRow("two markers") << probe + probe << orvArgs << "more than one tag window marker";
    QTest::newRow("code in a VEMA tag") << QByteArray()
                                        << QStringList{"--process", "VEMA", "--id", "1", "--code", "C", "--server", "2"}
                                        << "no access code";
    QTest::newRow("unknown option") << QByteArray() << QStringList{"--process", "ORV", "--bogus", "1"}
                                    << "unknown option";
}

void TestOrderTool::refusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const QString target = m_dir->filePath(QStringLiteral("target"));
    if (content.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(TAGPROBE_PATH), target));
    else
        writeAll(target, content);
    const QByteArray before = readAll(target);

    const Run tag = ordertool(QStringList{QStringLiteral("tag"), target} + args);
    QVERIFY(tag.exitCode != 0);
    // The reason is compared as well because a non-zero code alone could come from a different
    // refusal or from a crash.
    QVERIFY2(tag.err.contains(reason), qPrintable(tag.err));
    QCOMPARE(readAll(target), before);
}

void TestOrderTool::buildsAnOrderReply()
{
    const QDir root(m_dir->filePath(QStringLiteral("order")));
    QVERIFY(root.mkpath(QStringLiteral("Space Game")));
    QVERIFY(root.mkpath(QStringLiteral("Disc")));
    // 12298 bytes make three full blocks and a fourth of 10 bytes, while the image below is
    // exactly one block. That covers both a short last block and none.
    const QByteArray setup = QByteArray(3 * 4096 + 10, 's');
    const QByteArray image = QByteArray(4096, 'i');
    writeAll(root.filePath(QStringLiteral("Space Game/setup.exe")), setup);
    writeAll(root.filePath(QStringLiteral("Space Game/readme.txt")), "hello");
    writeAll(root.filePath(QStringLiteral("Disc/disc.iso")), image);
    // The description lies beside the product folders but is no product itself: the count below
    // stays 2. Disc and readme.txt have no entry in it and are still part of the reply, just
    // without extra values.
    writeAll(root.filePath(QStringLiteral("order.json")),
             R"({"products": {"Space Game": {"extra": "v2",
                  "files": {"setup.exe": {"file_id": "101", "desc": "Installer"}}}}})");
    const QString out = m_dir->filePath(QStringLiteral("reply.bin"));
    const Run built = ordertool({QStringLiteral("order"), root.path(), out, QStringLiteral("--base-url"),
                                 QStringLiteral("http://127.0.0.1:8080/files/"), QStringLiteral("--block-size"),
                                 QStringLiteral("4096"), QStringLiteral("--skin")});
    QVERIFY2(built.exitCode == 0, qPrintable(built.err));

    // Read back the way the program reads it.
    const QByteArray reply = readAll(out);
    QDataStream in(reply);
    OrderReply::prepare(in);
    QCOMPARE(OrderReply::Head::read(in).magic, OrderReply::OrderMagic);
    const OrderReply::OrderHead head = OrderReply::OrderHead::read(in);
    QVERIFY(head.skinEnabled);
    QCOMPARE(head.productCount, quint64(2));

    // The stream has no index, so records must be read in the order they were written: a product,
    // then as many files as it announces. Disc comes before Space Game and readme.txt before
    // setup.exe, although they were created the other way round.
    const OrderReply::ProductRecord disc = OrderReply::ProductRecord::read(in);
    QCOMPARE(disc.name, QStringLiteral("Disc"));
    QCOMPARE(disc.fileCount, quint64(1));
    QCOMPARE(disc.size, qint64(image.size()));
    const FileRecord iso = FileRecord::read(in);
    QCOMPARE(iso.urls, QStringList{QStringLiteral("http://127.0.0.1:8080/files/Disc/disc.iso")});

    const OrderReply::ProductRecord game = OrderReply::ProductRecord::read(in);
    QCOMPARE(game.name, QStringLiteral("Space Game"));
    QCOMPARE(game.extraText, QStringLiteral("v2"));
    QCOMPARE(game.size, qint64(setup.size() + 5));
    QCOMPARE(game.fileCount, quint64(2));
    const FileRecord readme = FileRecord::read(in);
    QCOMPARE(readme.name, QStringLiteral("readme.txt"));
    QVERIFY(readme.properties.isEmpty());
    const FileRecord exe = FileRecord::read(in);
    QCOMPARE(exe.name, QStringLiteral("setup.exe"));
    // The blank in the folder name is percent-encoded, and the slash that ends the base address is
    // not doubled.
    QCOMPARE(exe.urls, QStringList{QStringLiteral("http://127.0.0.1:8080/files/Space%20Game/setup.exe")});
    QCOMPARE(exe.size, qint64(setup.size()));
    QCOMPARE(exe.properties.value(QStringLiteral("file_id")), QStringLiteral("101"));
    QCOMPARE(exe.properties.value(QStringLiteral("desc")), QStringLiteral("Installer"));
    QVERIFY(in.atEnd());

    const DigestList list = DigestList::decode(exe.checksums);
    QVERIFY(list.listDigestMatches);
    QCOMPARE(list.blockSize, 4096);
    QCOMPARE(list.blockCount(), 4);
    QVERIFY(recordProblem(exe, list).isEmpty());
    // For the last block mid(12288, 4096) yields just the 10 bytes that are left, so its digest
    // must cover those bytes without padding. The first three digests cover 4096 bytes each.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list.digest(i).toByteArray(), QCryptographicHash::hash(setup.mid(i * 4096, 4096), QCryptographicHash::Sha1));
}

void TestOrderTool::buildsErrorAnswers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title");
    QTest::newRow("expired") << QStringList{"2"} << true << "Download expired";
    QTest::newRow("custom") << QStringList{"65535", "77", "Closed", "The shop is closed."} << true << "Closed";
    // The code 65535 needs a number, a title and a text of its own, whereas 3 is refused when they
    // are given. The title stays empty in the failing rows because the test returns before it
    // compares one.
    QTest::newRow("custom without its fields") << QStringList{"65535"} << false << "";
    QTest::newRow("fields without the custom code") << QStringList{"3", "1", "T", "X"} << false << "";
    QTest::newRow("not a number") << QStringList{"two"} << false << "";
}

void TestOrderTool::buildsErrorAnswers()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, title);
    const QString out = m_dir->filePath(QStringLiteral("error.bin"));
    const Run built = ordertool(QStringList{QStringLiteral("error")} + args + QStringList{out});
    QCOMPARE(built.exitCode == 0, ok);
    // A refused call must not create the output file, not even an empty one.
    QCOMPARE(QFile::exists(out), ok);
    if (!ok)
        return;
    const QByteArray reply = readAll(out);
    QDataStream in(reply);
    OrderReply::prepare(in);
    QCOMPARE(OrderReply::Head::read(in).magic, OrderReply::ErrorMagic);
    QCOMPARE(OrderReply::messageFor(OrderReply::ErrorAnswer::read(in)).title, title);
    QVERIFY(in.atEnd());
}

void TestOrderTool::signsReplies()
{
    if (!ReplySignature::available())
        QSKIP("this build has no libcrypto");
    const QString privateKey = m_dir->filePath(QStringLiteral("private.pem"));
    const QString publicKey = m_dir->filePath(QStringLiteral("public.pem"));
    const Run keygen = ordertool({QStringLiteral("keygen"), privateKey, publicKey});
    QVERIFY2(keygen.exitCode == 0, qPrintable(keygen.err));
    // Only its owner may read the private half.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(privateKey).permissions() & others, QFile::Permissions());

    const QDir root(m_dir->filePath(QStringLiteral("order")));
    QVERIFY(root.mkpath(QStringLiteral("Game")));
    writeAll(root.filePath(QStringLiteral("Game/setup.exe")), QByteArray(5000, 's'));
    const QStringList order = {QStringLiteral("order"), root.path(), QString(), QStringLiteral("--base-url"),
                               QStringLiteral("http://127.0.0.1:8080/files")};
    const QStringList error = {QStringLiteral("error"), QStringLiteral("65535"), QStringLiteral("77"),
                               QStringLiteral("Closed"), QStringLiteral("The shop is closed."), QString()};
    for (QStringList args : {order, error}) {
        // The empty string in each list holds the place of the output path, at index 2 for order
        // and 5 for error. The index has to be found before the first path is filled in; after
        // that it serves for both plain.bin and signed.bin.
        const qsizetype out = args.indexOf(QString());
        args[out] = m_dir->filePath(QStringLiteral("plain.bin"));
        QCOMPARE(ordertool(args).exitCode, 0);
        args[out] = m_dir->filePath(QStringLiteral("signed.bin"));
        const Run signedRun = ordertool(args + QStringList{"--sign", privateKey, "--order", "ORV/12345678/AB12CD34/0001",
                                                           "--expires", "2099-12-31T00:00:00Z"});
        QVERIFY2(signedRun.exitCode == 0, qPrintable(signedRun.err));

        // What the program checks with the key keygen wrote: the same reply,
        // signed for that query until that time.
        const QByteArray reply = readAll(args.at(out));
        const QString query = QStringLiteral("ORV/12345678/AB12CD34/0001");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const ReplySignature::Checked checked = ReplySignature::check(reply, readAll(publicKey), query, now);
        QVERIFY2(checked.accepted(), qPrintable(checked.refusal));
        // The checked body must equal the unsigned reply byte for byte. This also requires the
        // tool to produce the same bytes when it builds the same reply twice.
        QCOMPARE(checked.body, readAll(m_dir->filePath(QStringLiteral("plain.bin"))));
        QVERIFY(!ReplySignature::check(reply, readAll(publicKey), "ORV/12345678/AB12CD34/0002", now).accepted());
        // The end time itself is already too late: midnight on 31 December is refused, one minute
        // earlier is accepted.
        QVERIFY(!ReplySignature::check(reply, readAll(publicKey), query, QDateTime(QDate(2099, 12, 31), QTime(0, 0), Qt::UTC))
                     .accepted());
        QVERIFY(ReplySignature::check(reply, readAll(publicKey), query, QDateTime(QDate(2099, 12, 30), QTime(23, 59), Qt::UTC))
                    .accepted());

        // Without a time: a week from now.
        QCOMPARE(ordertool(args + QStringList{"--sign", privateKey, "--order", "VEMA/12345678//0001"}).exitCode, 0);
        const QString vema = QStringLiteral("VEMA/12345678//0001");
        QVERIFY(ReplySignature::check(readAll(args.at(out)), readAll(publicKey), vema, now.addDays(6)).accepted());
        // now was taken before the tool ran, so the signature ends slightly later than now plus
        // seven days. The extra 60 seconds cover that gap; checking at exactly seven days could
        // still be accepted. Six days lie well inside the term.
        QVERIFY(!ReplySignature::check(readAll(args.at(out)), readAll(publicKey), vema, now.addDays(7).addSecs(60)).accepted());
    }

    // A key pair is never replaced.
    const QByteArray before = readAll(privateKey);
    // The existing private key is passed as the path for the public half, while the private path
    // is new. The refusal must leave neither a changed old file nor a new.pem without its partner.
    const Run again = ordertool({QStringLiteral("keygen"), m_dir->filePath(QStringLiteral("new.pem")), privateKey});
    QVERIFY(again.exitCode != 0);
    QVERIFY2(again.err.contains(QStringLiteral("exists already")), qPrintable(again.err));
    QCOMPARE(readAll(privateKey), before);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("new.pem"))));
}

void TestOrderTool::signingRefusals_data()
{
    QTest::addColumn<QStringList>("sign");
    QTest::addColumn<QString>("reason");
    const QStringList order{"--order", "ORV/12345678/AB12CD34/0001"};
    QTest::newRow("no key file") << QStringList{"--sign", "missing.pem"} + order << "cannot read";
    QTest::newRow("the public half") << QStringList{"--sign", "public.pem"} + order << "not an Ed25519 private key";
    QTest::newRow("no value") << QStringList{"--sign"} << "--sign needs a value";
    // A signature always names the query it answers.
    QTest::newRow("no query") << QStringList{"--sign", "private.pem"} << "--sign needs --order PROCESS/ID/CODE/SERVER";
    QTest::newRow("three fields") << QStringList{"--sign", "private.pem", "--order", "ORV/12345678/0001"}
                                  << "--sign needs --order";
    QTest::newRow("no id") << QStringList{"--sign", "private.pem", "--order", "ORV//AB12CD34/0001"} << "--sign needs --order";
    QTest::newRow("time without zone") << QStringList{"--sign", "private.pem", "--expires", "2026-12-31T00:00:00"} + order
                                       << "--expires takes a time with its zone";
    QTest::newRow("no time") << QStringList{"--sign", "private.pem", "--expires", "soon"} + order
                             << "--expires takes a time";
    QTest::newRow("query without key") << order << "--order and --expires go only with --sign";
}

void TestOrderTool::signingRefusals()
{
    QFETCH(QStringList, sign);
    QFETCH(QString, reason);
    if (!ReplySignature::available())
        QSKIP("this build has no libcrypto");
    QCOMPARE(ordertool({QStringLiteral("keygen"), m_dir->filePath(QStringLiteral("private.pem")),
                        m_dir->filePath(QStringLiteral("public.pem"))}).exitCode, 0);
    // The rows hold bare file names, which become paths in the folder of this run. The size test
    // protects the row with --sign alone, and the second test keeps the query in the row without a
    // key from being turned into a path.
    if (sign.size() > 1 && sign.at(0) == QLatin1String("--sign"))
        sign[1] = m_dir->filePath(sign.at(1));
    const QString out = m_dir->filePath(QStringLiteral("out.bin"));
    const Run run = ordertool(QStringList{QStringLiteral("error"), QStringLiteral("2"), out} + sign);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!QFile::exists(out)); // nothing unsigned left behind
}

void TestOrderTool::buildTakesTheKeygenKey()
{
    // The public key keygen writes is what ORDER_SIGNING_KEY takes; it reaches
    // the program as the same PEM text. The private half is refused.
    if (!ReplySignature::available())
        QSKIP("this build has no libcrypto");
    const QString privateKey = m_dir->filePath(QStringLiteral("private.pem"));
    const QString publicKey = m_dir->filePath(QStringLiteral("public.pem"));
    QCOMPARE(ordertool({QStringLiteral("keygen"), privateKey, publicKey}).exitCode, 0);
    const QString header = m_dir->filePath(QStringLiteral("ordersigningkey.h"));
    const auto configure = [&](const QString &keyFile) {
        return run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("-DKEY_FILE=") + keyFile,
                                                   QStringLiteral("-DOUTPUT=") + header, QStringLiteral("-P"),
                                                   QStringLiteral(SIGNING_KEY_SCRIPT)});
    };
    const Run accepted = configure(publicKey);
    QVERIFY2(accepted.exitCode == 0, qPrintable(accepted.err));
    const QByteArray text = readAll(header);
    const QByteArray define = "#define ORVANE_ORDER_SIGNING_KEY \"";
    // The header holds the key as a string literal with each line end written as backslash and n.
    // PEM text contains no quotation mark, so the next one ends the literal; with the line ends
    // restored it must equal the key file.
    const qsizetype start = text.indexOf(define) + define.size();
    const QByteArray literal = text.mid(start, text.indexOf('"', start) - start);
    QCOMPARE(QByteArray(literal).replace("\\n", "\n"), readAll(publicKey));

    const Run refused = configure(privateKey);
    QVERIFY(refused.exitCode != 0);
    // CMake wraps long error messages, so line breaks may fall inside the sentence. simplified()
    // turns each run of white space into one blank before the search.
    QVERIFY2(refused.err.simplified().contains(QStringLiteral("is not an Ed25519 public key")), qPrintable(refused.err));
}

QTEST_GUILESS_MAIN(TestOrderTool)
#include "tst_ordertool.moc"
