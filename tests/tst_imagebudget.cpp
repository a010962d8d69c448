// What a skin's images may cost: the budget a screen gives, the pixels a
// file's images come to, and which images a skin may keep.
#include "core/skin/imagebudget.h"

#include <QtTest>

#include <limits>

using Verdicts = QList<int>;
using Pixels = QList<qint64>;

class TestImageBudget : public QObject
{
    Q_OBJECT

private slots:
    void forScreen_data();
    void forScreen();
    void pixels_data();
    void pixels();
    void admit_data();
    void admit();
};

void TestImageBudget::forScreen_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qint64>("perImage");
    QTest::newRow("plain screen") << QSize(1920, 1040) << 1.0 << qint64(1920 * 1040);
    QTest::newRow("twice the scale") << QSize(1280, 680) << 2.0 << qint64(2560 * 1360);
    // Rounded up: an image as large as the screen's device pixels fits.
    QTest::newRow("fractional scale") << QSize(1001, 501) << 1.5 << qint64(1502 * 752);
    QTest::newRow("no scale given") << QSize(800, 600) << 0.0 << qint64(800 * 600);
    QTest::newRow("no screen") << QSize() << 1.0 << qint64(0);
}

void TestImageBudget::forScreen()
{
    QFETCH(QSize, available);
    QFETCH(qreal, ratio);
    QFETCH(qint64, perImage);
    const ImageBudget budget = ImageBudget::forScreen(available, ratio);
    QCOMPARE(budget.perImage(), perImage);
    QCOMPARE(budget.total(), 2 * perImage);
    QCOMPARE(budget.used(), qint64(0));
}

void TestImageBudget::pixels_data()
{
    QTest::addColumn<QList<QSize>>("images");
    QTest::addColumn<qint64>("pixels");
    const qint64 most = std::numeric_limits<qint64>::max();
    QTest::newRow("one") << QList<QSize>{QSize(5600, 5600)} << qint64(5600) * 5600;
    QTest::newRow("several") << QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(256, 1)} << qint64(256 + 1024 + 256);
    QTest::newRow("largest sides") << QList<QSize>{QSize(INT_MAX, INT_MAX)} << qint64(INT_MAX) * INT_MAX;
    QTest::newRow("sum stops at the largest value")
        << QList<QSize>{QSize(INT_MAX, INT_MAX), QSize(INT_MAX, INT_MAX), QSize(INT_MAX, INT_MAX)} << most;
    // What has no size cannot be judged.
    QTest::newRow("none") << QList<QSize>{} << qint64(-1);
    QTest::newRow("invalid") << QList<QSize>{QSize(16, 16), QSize()} << qint64(-1);
    QTest::newRow("empty side") << QList<QSize>{QSize(0, 16)} << qint64(-1);
    QTest::newRow("negative side") << QList<QSize>{QSize(-5, -5)} << qint64(-1);
}

void TestImageBudget::pixels()
{
    QFETCH(QList<QSize>, images);
    QFETCH(qint64, pixels);
    QCOMPARE(ImageBudget::pixels(images), pixels);
    if (images.size() == 1) {
        // The frames of an animation: the same as that many copies.
        QCOMPARE(ImageBudget::pixels(images.first(), 1), pixels);
        QCOMPARE(ImageBudget::pixels(images.first(), 3), ImageBudget::pixels(QList<QSize>(3, images.first())));
    }
}

void TestImageBudget::admit_data()
{
    QTest::addColumn<Pixels>("images"); // in the order the sheet names them
    QTest::addColumn<Verdicts>("verdicts");
    QTest::addColumn<qint64>("used");
    // One image up to 100 pixels, the skin up to 150.
    QTest::newRow("small ones") << Pixels{10, 20, 30} << Verdicts{ImageBudget::Fits, ImageBudget::Fits, ImageBudget::Fits}
                                << qint64(60);
    QTest::newRow("one at the limit, one over")
        << Pixels{100, 101} << Verdicts{ImageBudget::Fits, ImageBudget::TooLarge} << qint64(100);
    // A refused image costs nothing: a smaller one after it may still fit.
    QTest::newRow("the total")
        << Pixels{100, 51, 50, 1}
        << Verdicts{ImageBudget::Fits, ImageBudget::OverTotal, ImageBudget::Fits, ImageBudget::OverTotal} << qint64(150);
    QTest::newRow("unmeasured") << Pixels{-1, 10} << Verdicts{ImageBudget::Unmeasured, ImageBudget::Fits} << qint64(10);
    QTest::newRow("huge") << Pixels{std::numeric_limits<qint64>::max(), 150}
                          << Verdicts{ImageBudget::TooLarge, ImageBudget::TooLarge} << qint64(0);
}

void TestImageBudget::admit()
{
    QFETCH(Pixels, images);
    QFETCH(Verdicts, verdicts);
    QFETCH(qint64, used);
    ImageBudget budget(100, 150);
    Verdicts seen;
    for (qint64 pixels : std::as_const(images))
        seen << budget.admit(pixels);
    QCOMPARE(seen, verdicts);
    QCOMPARE(budget.used(), used);
}

QTEST_APPLESS_MAIN(TestImageBudget)
#include "tst_imagebudget.moc"
