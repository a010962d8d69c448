#include "core/transfer/segmentplan.h"

#include <QtTest>

using Runs = QList<BlockRun>;

class TestSegmentPlan : public QObject
{
    Q_OBJECT

private slots:
    void cutting_data();
    void cutting();
    void putBackGoesFirst();
    void splitting_data();
    void splitting();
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

    SegmentPlan plan(minBlocks);
    plan.reset(missing, requests);
    QCOMPARE(plan.segments(), segments);
    Runs taken;
    while (!plan.isEmpty())
        taken << plan.take();
    QCOMPARE(taken, segments);
}

void TestSegmentPlan::putBackGoesFirst()
{
    SegmentPlan plan(1);
    plan.reset({{0, 7}}, 2);
    const BlockRun first = plan.take();
    plan.putBack({2, 3});
    QCOMPARE(first, BlockRun(0, 3));
    QCOMPARE(plan.segments(), (Runs{{2, 3}, {4, 7}}));
}

void TestSegmentPlan::splitting_data()
{
    QTest::addColumn<Runs>("inFlight");
    QTest::addColumn<int>("minBlocks");
    QTest::addColumn<bool>("splits");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("keepLast");
    QTest::addColumn<BlockRun>("tail");

    QTest::newRow("the largest is halved, the odd block kept")
        << Runs{{10, 13}, {40, 48}, {60, 61}} << 2 << true << 1 << 44 << BlockRun(45, 48);
    QTest::newRow("a finished request is passed over")
        << Runs{{5, 4}, {20, 23}} << 2 << true << 1 << 21 << BlockRun(22, 23);
    QTest::newRow("halves under the minimum: no split")
        << Runs{{0, 6}, {10, 12}} << 4 << false << -1 << -1 << BlockRun(-1, -1);
    QTest::newRow("nothing in flight")
        << Runs{} << 1 << false << -1 << -1 << BlockRun(-1, -1);
}

void TestSegmentPlan::splitting()
{
    QFETCH(Runs, inFlight);
    QFETCH(int, minBlocks);
    QFETCH(bool, splits);

    const auto split = SegmentPlan(minBlocks).splitLargest(inFlight);
    QCOMPARE(split.has_value(), splits);
    if (!splits)
        return;
    QTEST(split->index, "index");
    QTEST(split->keepLast, "keepLast");
    QTEST(split->tail, "tail");
}

QTEST_GUILESS_MAIN(TestSegmentPlan)
#include "tst_segmentplan.moc"
