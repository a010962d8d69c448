/*
 * Exercises how a file's download addresses are judged, ranked and left for another, always
 * through FileAddresses and without any network. Blocks are reported one by one to judgeBlock,
 * whose answer depends on the earlier reports for the same address, so the order of calls matters.
 * A slot ending in _data fills a table, and Qt Test then runs the slot of the same name once per
 * row. Each of those runs, and each plain test, builds its own state, so none depends on another
 * having run.
 */
#include "core/transfer/fileaddresses.h"
#include "core/transfer/retrypolicy.h"

#include <QtTest>

using Verdict = FileAddresses::Verdict;
using Blocks = QList<QPair<int, bool>>; // block, matched
using Verdicts = QList<Verdict>;

// Qt Test carries table cells in QVariant, which needs the enum as a metatype. A QList of a
// declared type is then accepted too, so Verdicts needs no declaration of its own.
Q_DECLARE_METATYPE(Verdict)

class TestFileAddresses : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void aMoveStartsTheVerdictsAnew();
    void nextAddress_data();
    void nextAddress();
    void wrongCopyRounds();
    void rates_data();
    void rates();
    void twiceAsMuchIsClearlyFaster();
    void aNewRunForgetsAllButWholeFileAnswers();
};

void TestFileAddresses::verdicts_data()
{
    QTest::addColumn<Blocks>("blocks");
    QTest::addColumn<Verdicts>("expected");

    // The rows below are written out for exactly these two limits. Changing either constant stops
    // the build here, and the rows have to be reworked with it.
    static_assert(RetryPolicy::WrongCopyBlocks == 4 && RetryPolicy::MaxBlockAttempts == 3);
    const Verdict ok = Verdict::Counted, again = Verdict::AskAgain;
    QTest::newRow("good blocks count")
        << Blocks{{0, true}, {1, true}} << Verdicts{ok, ok};
    // Four different blocks fail with no good one before them: three answers are AskAgain, and the
    // fourth reaches WrongCopyBlocks.
    QTest::newRow("the first blocks all bad: another file")
        << Blocks{{0, false}, {1, false}, {2, false}, {3, false}}
        << Verdicts{again, again, again, Verdict::WrongCopy};
    // Four failures again, but block 0 matched first, so the address is known to hold the right
    // file and the fourth failure is no WrongCopy.
    QTest::newRow("after a good block, bad ones are asked again")
        << Blocks{{0, true}, {1, false}, {2, false}, {3, false}, {4, false}}
        << Verdicts{ok, again, again, again, again};
    // Attempts are counted per block: the third failure of block 5 reaches MaxBlockAttempts,
    // although the address itself has proved good.
    QTest::newRow("one block bad three times never matches")
        << Blocks{{0, true}, {5, false}, {5, false}, {5, false}}
        << Verdicts{ok, again, again, Verdict::BlockNeverMatches};
    QTest::newRow("a good block ends the count towards another file")
        << Blocks{{5, false}, {5, true}, {6, false}, {6, false}}
        << Verdicts{again, ok, again, again};
}

void TestFileAddresses::verdicts()
{
    QFETCH(Blocks, blocks);
    QFETCH(Verdicts, expected);

    FileAddresses addresses({QStringLiteral("https://a/f")});
    Verdicts got;
    // One object takes the whole sequence, because each verdict builds on the reports before it.
    for (const auto &[block, matched] : blocks)
        got << addresses.judgeBlock(block, matched);
    QCOMPARE(got, expected);
}

void TestFileAddresses::aMoveStartsTheVerdictsAnew()
{
    FileAddresses addresses({QStringLiteral("https://a/f"), QStringLiteral("https://b/f")});
    for (int block = 0; block < 3; ++block)
        QCOMPARE(addresses.judgeBlock(block, false), Verdict::AskAgain);
    // The fourth failure in a row tips the verdict. The same report for block 7 is repeated after
    // the move, where it has to count as a first failure.
    QCOMPARE(addresses.judgeBlock(7, false), Verdict::WrongCopy);
    addresses.switchTo(1);
    // What the first address sent counts nothing against the second.
    QCOMPARE(addresses.judgeBlock(7, false), Verdict::AskAgain);
    QCOMPARE(addresses.judgeBlock(7, true), Verdict::Counted);
    QCOMPARE(addresses.currentUrl(), QStringLiteral("https://b/f"));
}

void TestFileAddresses::nextAddress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("givenUp");
    QTest::addColumn<bool>("wrap");
    // The index of the address to go to, or -1 when there is none.
    QTest::addColumn<int>("next");

    QTest::newRow("the one after") << 3 << 0 << QList<int>{} << false << 1;
    QTest::newRow("given up ones are passed over") << 3 << 0 << QList<int>{1} << false << 2;
    QTest::newRow("none after the last without wrapping") << 3 << 2 << QList<int>{} << false << -1;
    QTest::newRow("the first after the last") << 3 << 2 << QList<int>{} << true << 0;
    // The search starts behind the current address and comes to it last: from 1 it passes 2 and 0,
    // both given up, and ends at 1 again.
    QTest::newRow("the current one itself, last") << 3 << 1 << QList<int>{0, 2} << true << 1;
    QTest::newRow("every one given up") << 2 << 0 << QList<int>{0, 1} << true << -1;
    QTest::newRow("a single address, wrapped") << 1 << 0 << QList<int>{} << true << 0;
}

void TestFileAddresses::nextAddress()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QList<int>, givenUp);
    QFETCH(bool, wrap);

    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls << QStringLiteral("https://host%1/f").arg(i);
    FileAddresses addresses(urls);
    // Giving up works on the current address only, so each one is made current first. The starting
    // position is therefore set after this loop.
    for (int address : givenUp) {
        addresses.switchTo(address);
        addresses.giveUpCurrent();
    }
    addresses.switchTo(current);
    QTEST(addresses.next(wrap), "next");
}

void TestFileAddresses::wrongCopyRounds()
{
    // Each address in play has its rounds; a given-up one has none.
    FileAddresses addresses({QStringLiteral("https://a/f"), QStringLiteral("https://b/f"), QStringLiteral("https://c/f")});
    addresses.switchTo(2);
    addresses.giveUpCurrent();
    // Two of the three addresses are still in play, so the limit is twice WrongCopyRounds. Each
    // call uses up one round: all but the last answer false.
    const int rounds = RetryPolicy::WrongCopyRounds * 2;
    for (int i = 1; i < rounds; ++i)
        QVERIFY(!addresses.wrongCopyEndsFile());
    QVERIFY(addresses.wrongCopyEndsFile());

    // With every address given up, the file still gets its rounds once.
    FileAddresses none({QStringLiteral("https://a/f")});
    // Multiplying by the addresses in play would give zero rounds here; the count must not fall
    // below one address's worth.
    none.giveUpCurrent();
    for (int i = 1; i < RetryPolicy::WrongCopyRounds; ++i)
        QVERIFY(!none.wrongCopyEndsFile());
    QVERIFY(none.wrongCopyEndsFile());
}

void TestFileAddresses::rates_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("rate");

    // A rate of -1 means not known, which is different from 0, a known standstill.
    QTest::newRow("nothing measured") << qint64(0) << qint64(0) << qint64(-1);
    QTest::newRow("no bytes yet, too soon to tell") << qint64(0) << qint64(499) << qint64(-1);
    QTest::newRow("no bytes for a while: nothing") << qint64(0) << qint64(500) << qint64(0);
    // 1000 bytes in 100 ms make 10000 bytes a second. The 500 ms wait applies only while no bytes
    // have come.
    QTest::newRow("bytes count at once") << qint64(1000) << qint64(100) << qint64(10000);
}

void TestFileAddresses::rates()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, ms);
    // The braces build the measure from bytes and milliseconds; 500 is the time after which no
    // bytes count as a rate of 0.
    QTEST(FileAddresses::rateOf({bytes, ms}, 500), "rate");
}

void TestFileAddresses::twiceAsMuchIsClearlyFaster()
{
    // Twice as much, or more, is clearly faster; an idle rate counts as 1.
    QVERIFY(FileAddresses::clearlyFaster(200, 100));
    QVERIFY(!FileAddresses::clearlyFaster(199, 100));
    QVERIFY(FileAddresses::clearlyFaster(2, 0));
    QVERIFY(!FileAddresses::clearlyFaster(1, 0));
}

void TestFileAddresses::aNewRunForgetsAllButWholeFileAnswers()
{
    FileAddresses addresses({QStringLiteral("https://a/f"), QStringLiteral("https://b/f")});
    // Everything from here to the reset moves a value away from its starting state, so that the
    // checks afterwards can tell a real reset from a value never set.
    addresses.switchTo(1);
    addresses.giveUpCurrent();
    addresses.setTarget(QStringLiteral("https://c/f"));
    addresses.setTried(0);
    // Measures for one address add up: two of 100 bytes give the 200 checked below.
    addresses.addMeasure(0, 100, 10);
    addresses.addMeasure(0, 100, 10);
    QCOMPARE(addresses.measureOf(0).bytes, 200);
    // This answer is kept by address text, not by index, and is the one thing that has to outlive
    // reset().
    addresses.setIgnoresRanges(QStringLiteral("https://a/f"));

    addresses.reset();
    QCOMPARE(addresses.current(), 0);
    QVERIFY(!addresses.isGivenUp(1));
    QVERIFY(addresses.target().isEmpty());
    QVERIFY(!addresses.isTried(0));
    QCOMPARE(addresses.measureOf(0).ms, 0);
    QVERIFY(addresses.ignoresRanges(QStringLiteral("https://a/f")));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFileAddresses)
#include "tst_fileaddresses.moc"
