// The speed limit's pacing on a clock of the test's own: what a reader that
// always wants more gets per second, and per twentieth of a second.
#include "core/transfer/ratelimiter.h"

#include <QtTest>

class TestRateLimiter : public QObject
{
    Q_OBJECT

private slots:
    void greedyReaderGetsTheLimit_data();
    void greedyReaderGetsTheLimit();
    void noLimitGrantsEverything();
    void waitEndsWithBytesToTake();
};

void TestRateLimiter::greedyReaderGetsTheLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("stepMs");   // how often the reader asks
    QTest::addColumn<qint64>("wanted"); // what it asks for each time
    QTest::newRow("4 MiB/s, 256 KiB reads every ms") << qint64(4) * 1024 * 1024 << 1 << qint64(256) * 1024;
    QTest::newRow("4 MiB/s, reads every 7 ms") << qint64(4) * 1024 * 1024 << 7 << qint64(256) * 1024;
    QTest::newRow("100 KiB/s, small reads") << qint64(100) * 1024 << 3 << qint64(1500);
    QTest::newRow("1 KiB/s, below the smallest burst") << qint64(1024) << 10 << qint64(256) * 1024;
}

void TestRateLimiter::greedyReaderGetsTheLimit()
{
    QFETCH(qint64, limit);
    QFETCH(int, stepMs);
    QFETCH(qint64, wanted);
    qint64 now = 0;
    RateLimiter pace([&now]() { return now; });
    pace.setLimit(limit);
    // Ten seconds; bytes per second and per 50 ms.
    QList<qint64> perSecond(10, 0);
    QList<qint64> perTwentieth(200, 0);
    for (now = 0; now < 10000; now += stepMs) {
        const qint64 got = pace.take(wanted);
        QVERIFY(got >= 0 && got <= wanted);
        perSecond[now / 1000] += got;
        perTwentieth[now / 50] += got;
    }
    const qint64 burst = pace.capacity();
    for (int second = 0; second < perSecond.size(); ++second) {
        // The limit, give or take one burst (the bucket may start full).
        QVERIFY2(perSecond.at(second) <= limit + burst, qPrintable(QString::number(perSecond.at(second))));
        if (second > 0)
            QVERIFY2(perSecond.at(second) >= limit - burst, qPrintable(QString::number(perSecond.at(second))));
    }
    // Steady: never much more than a burst in any twentieth of a second.
    const qint64 mostPerTwentieth = *std::max_element(perTwentieth.begin(), perTwentieth.end());
    QVERIFY2(mostPerTwentieth <= 2 * qMax(burst, limit / 20) + wanted / qMax<qint64>(1, 50 / stepMs),
             qPrintable(QString::number(mostPerTwentieth)));

    // A new limit holds from the next second on.
    pace.setLimit(limit / 2);
    qint64 after = 0;
    for (const qint64 end = now + 1000; now < end; now += stepMs)
        after += pace.take(wanted);
    QVERIFY2(after <= limit / 2 + pace.capacity(), qPrintable(QString::number(after)));
}

void TestRateLimiter::noLimitGrantsEverything()
{
    qint64 now = 0;
    RateLimiter pace([&now]() { return now; });
    QCOMPARE(pace.take(qint64(1) << 40), qint64(1) << 40);
    QCOMPARE(pace.waitMs(), 0);
    pace.setLimit(1000);
    pace.take(pace.capacity());
    QCOMPARE(pace.take(1), qint64(0));
    // Lifted while a reader waits: everything at once.
    pace.setLimit(0);
    QCOMPARE(pace.take(12345), qint64(12345));
}

void TestRateLimiter::waitEndsWithBytesToTake()
{
    qint64 now = 0;
    RateLimiter pace([&now]() { return now; });
    pace.setLimit(qint64(2) * 1024 * 1024);
    while (pace.take(1 << 20) > 0) {
    }
    const int wait = pace.waitMs();
    QVERIFY(wait > 0);
    now += wait - 1;
    QVERIFY(pace.take(1 << 20) < pace.capacity() / 4);
    now += 1 + wait;
    QVERIFY(pace.take(1 << 20) >= pace.capacity() / 4);
}

QTEST_GUILESS_MAIN(TestRateLimiter)
#include "tst_ratelimiter.moc"
