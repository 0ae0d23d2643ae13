// Work held for a window to be on the screen: it runs once, after the first
// paint, or at the time limit when no paint comes.
#include "AfterFirstPaint.h"
#include "TestMain.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {
class CCountedPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        QWidget::paintEvent(event);
    }
};
}  // namespace

class TestAfterFirstPaint : public QObject {
    Q_OBJECT
private slots:
    void runsOnceAfterTheFirstPaint()
    {
        CCountedPaints window;
        int runs = 0;
        int paintsBeforeRun = -1;
        CAfterFirstPaint::Run(&window, 0, [&] {
            ++runs;
            paintsBeforeRun = window.paints;
        });
        window.show();
        QCOMPARE(runs, 0);  // showing paints nothing yet: the event loop does
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
        QVERIFY(paintsBeforeRun >= 1);

        const int paints = window.paints;
        window.repaint();
        QTRY_VERIFY_WITH_TIMEOUT(window.paints > paints, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    // A window that is never painted (here: never shown) still gets its
    // work, at the limit.
    void runsAtTheLimitWithoutAPaint()
    {
        CCountedPaints window;
        int runs = 0;
        CAfterFirstPaint::Run(&window, 0, [&] { ++runs; }, 50);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
        QCOMPARE(window.paints, 0);
    }
};

QUILLFEN_TEST_MAIN_WITH(QApplication, TestAfterFirstPaint)
#include "tst_after_first_paint.moc"
