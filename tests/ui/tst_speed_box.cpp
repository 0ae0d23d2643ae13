// The speed box: the rate each position sets.
#include "SpeedLimits.h"
#include "TestMain.h"

#include <QTest>

class TestSpeedBox : public QObject {
    Q_OBJECT
private slots:
    // Positions 1 to 6 are KiB per second, so "200k" is 200 * 1024 = 204800. The last two rows lie
    // just outside the valid range of 0 to 6, one on either side.
    void speedBoxPositions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("rate");  // -1: no rate, nothing is set
        QTest::newRow("no limit") << 0 << 999999999;
        QTest::newRow("200k") << 1 << 204800;
        QTest::newRow("150k") << 2 << 153600;
        QTest::newRow("100k") << 3 << 102400;
        QTest::newRow("50k") << 4 << 51200;
        QTest::newRow("20k") << 5 << 20480;
        QTest::newRow("10k") << 6 << 10240;
        QTest::newRow("no selection") << -1 << -1;
        QTest::newRow("past the end") << 7 << -1;
    }
    void speedBoxPositions()
    {
        QFETCH(int, position);
        QFETCH(int, rate);
        // A position without a rate yields no value, which becomes -1 here to match the table.
        QCOMPARE(SpeedLimitForPosition(position).value_or(-1), rate);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestSpeedBox)
#include "tst_speed_box.moc"
