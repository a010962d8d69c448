#include "core/transfer/segmentplan.h"

#include <QtTest>

using Runs = QList<BlockRun>;

namespace {
// A file of count blocks with the given runs verified.
QBitArray verifiedBits(int count, const Runs &done = {})
{
    QBitArray bits(count);
    for (const BlockRun &run : done)
        bits.fill(true, run.first, run.second + 1);
    return bits;
}

// A plan whose queue is exactly the given runs of a file of count blocks.
SegmentPlan planQueuing(int count, const Runs &missing)
{
    QBitArray bits(count, true);
    for (const BlockRun &run : missing)
        bits.fill(false, run.first, run.second + 1);
    SegmentPlan plan;
    plan.queueMissing(bits);
    return plan;
}
}

class TestSegmentPlan : public QObject
{
    Q_OBJECT

private slots:
    void cutting_data();
    void cutting();
    void segmentsInFlightByTicket();
    void queueingBesideWhatIsInFlight();
    void splitting_data();
    void splitting();
    void oneStreamTakesEverything();
};

void TestSegmentPlan::cutting_data()
{
    QTest::addColumn<Runs>("missing");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("minBlocks");
    QTest::addColumn<Runs>("segments");

    QTest::newRow("one request keeps each run whole")
        << Runs{{0, 9}, {20, 29}} << 1 << 4 << Runs{{0, 9}, {20, 29}};
    QTest::newRow("a small file keeps one request")
        << Runs{{0, 5}} << 4 << 4 << Runs{{0, 5}};
    QTest::newRow("equal shares")
        << Runs{{0, 15}} << 4 << 2 << Runs{{0, 3}, {4, 7}, {8, 11}, {12, 15}};
    QTest::newRow("a short remainder rides with the piece before it")
        << Runs{{0, 12}} << 4 << 3 << Runs{{0, 3}, {4, 7}, {8, 12}};
    QTest::newRow("never shorter than the minimum")
        << Runs{{0, 19}} << 16 << 8 << Runs{{0, 7}, {8, 19}};
    QTest::newRow("shares count every run; short runs stay whole")
        << Runs{{0, 1}, {5, 20}, {30, 30}} << 3 << 1 << Runs{{0, 1}, {5, 11}, {12, 18}, {19, 20}, {30, 30}};
}

void TestSegmentPlan::cutting()
{
    QFETCH(Runs, missing);
    QFETCH(int, requests);
    QFETCH(int, minBlocks);
    QFETCH(Runs, segments);

    SegmentPlan plan = planQueuing(31, missing);
    plan.cut(requests, minBlocks);
    QCOMPARE(plan.queued(), segments);
    Runs taken;
    for (quint64 ticket = 1; !plan.isEmpty(); ++ticket) {
        taken << plan.take(ticket);
        QCOMPARE(plan.runOf(ticket), taken.last());
    }
    QCOMPARE(taken, segments);
}

void TestSegmentPlan::segmentsInFlightByTicket()
{
    SegmentPlan plan = planQueuing(16, {{0, 15}});
    plan.cut(4, 1);
    QCOMPARE(plan.take(7), BlockRun(0, 3));
    QCOMPARE(plan.take(8), BlockRun(4, 7));
    QCOMPARE(plan.take(9), BlockRun(8, 11));

    // A request that stopped early: only what it did not verify goes back, first.
    plan.release(8, verifiedBits(16, {{4, 5}}));
    QCOMPARE(plan.runOf(8), BlockRun(-1, -1));
    QCOMPARE(plan.queued(), (Runs{{6, 7}, {12, 15}}));

    // One lowered: its tail goes first; a new end at or past its own cuts nothing.
    QVERIFY(plan.lowerEnd(9, 9));
    QCOMPARE(plan.runOf(9), BlockRun(8, 9));
    QCOMPARE(plan.queued(), (Runs{{10, 11}, {6, 7}, {12, 15}}));
    QVERIFY(!plan.lowerEnd(9, 9));
    QVERIFY(!plan.lowerEnd(9, 40));
    // An end before its first block gives everything up.
    QVERIFY(plan.lowerEnd(7, -1));
    QCOMPARE(plan.runOf(7), BlockRun(0, -1));
    QCOMPARE(plan.queued().first(), BlockRun(0, 3));

    // A request that came to its end leaves nothing behind; a block that came
    // wrong is queued on its own, last.
    plan.ended(9);
    plan.queueBlock(8);
    QCOMPARE(plan.runOf(9), BlockRun(-1, -1));
    QCOMPARE(plan.queued().last(), BlockRun(8, 8));

    // Unknown tickets change nothing.
    const Runs before = plan.queued();
    plan.release(99, verifiedBits(16));
    plan.ended(99);
    QVERIFY(!plan.lowerEnd(99, 0));
    QCOMPARE(plan.queued(), before);
}

void TestSegmentPlan::queueingBesideWhatIsInFlight()
{
    SegmentPlan plan = planQueuing(20, {{0, 19}});
    plan.cut(4, 1);
    plan.take(1); // 0-4
    plan.take(2); // 5-9
    // Asked anew: the segments in flight and the verified blocks are left out.
    plan.queueMissing(verifiedBits(20, {{12, 13}}));
    QCOMPARE(plan.queued(), (Runs{{10, 11}, {14, 19}}));

    // Everything released, the oldest first, ahead of the queue.
    plan.releaseAll(verifiedBits(20, {{0, 1}, {12, 13}}));
    QCOMPARE(plan.runOf(1), BlockRun(-1, -1));
    QCOMPARE(plan.runOf(2), BlockRun(-1, -1));
    QCOMPARE(plan.queued(), (Runs{{2, 4}, {5, 9}, {10, 11}, {14, 19}}));

    plan.clear();
    QVERIFY(plan.isEmpty());
}

void TestSegmentPlan::splitting_data()
{
    QTest::addColumn<Runs>("inFlight");
    QTest::addColumn<Runs>("verified");
    QTest::addColumn<int>("minBlocks");
    QTest::addColumn<int>("ticket"); // 0: no split
    QTest::addColumn<int>("keepLast");

    // Tickets are 1, 2, 3 in the order of the segments.
    QTest::newRow("the largest is halved, the odd block kept")
        << Runs{{10, 13}, {40, 48}, {60, 61}} << Runs{} << 2 << 2 << 44;
    QTest::newRow("measured from the first block not verified")
        << Runs{{0, 19}, {21, 32}} << Runs{{0, 11}} << 2 << 2 << 26;
    QTest::newRow("a request that has all its blocks is passed over")
        << Runs{{0, 4}, {20, 23}} << Runs{{0, 4}} << 2 << 2 << 21;
    QTest::newRow("halves under the minimum: no split")
        << Runs{{0, 6}, {10, 12}} << Runs{} << 4 << 0 << -1;
    QTest::newRow("nothing in flight")
        << Runs{} << Runs{} << 1 << 0 << -1;
}

void TestSegmentPlan::splitting()
{
    QFETCH(Runs, inFlight);
    QFETCH(Runs, verified);
    QFETCH(int, minBlocks);
    QFETCH(int, ticket);

    SegmentPlan plan = planQueuing(64, inFlight);
    for (quint64 mine = 1; !plan.isEmpty(); ++mine)
        plan.take(mine);
    const auto split = plan.chooseSplit(verifiedBits(64, verified), minBlocks);
    QCOMPARE(split.has_value(), ticket != 0);
    if (!split)
        return;
    QCOMPARE(split->ticket, quint64(ticket));
    QTEST(split->keepLast, "keepLast");
}

void TestSegmentPlan::oneStreamTakesEverything()
{
    SegmentPlan plan = planQueuing(10, {{3, 4}, {7, 8}});
    plan.joinToEnd(9);
    QCOMPARE(plan.queued(), (Runs{{3, 9}}));

    plan = planQueuing(10, {{0, 9}});
    plan.cut(3, 1);
    plan.take(1);
    plan.take(2);
    plan.takeAllFor(1, 9);
    QVERIFY(plan.isEmpty());
    QCOMPARE(plan.runOf(2), BlockRun(-1, -1));
    QCOMPARE(plan.runOf(1), BlockRun(0, 9));
}

QTEST_GUILESS_MAIN(TestSegmentPlan)
#include "tst_segmentplan.moc"
