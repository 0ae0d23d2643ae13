// The result type every layer reports its failures with.
#include "Result.h"
#include "TestMain.h"

#include <QString>
#include <QTest>

#include <memory>

namespace {
Result<QString, QString> Named(bool works)
{
    if (works) return QStringLiteral("payload.exe");
    return Fail(QStringLiteral("no name"));
}
}  // namespace

class TestResult : public QObject {
    Q_OBJECT
private slots:
    // A value and a reason of the same type stay apart.
    void valueAndReasonOfTheSameTypeStayApart()
    {
        const auto named = Named(true);
        QVERIFY(named.IsOk());
        QCOMPARE(named.Value(), QStringLiteral("payload.exe"));
        QCOMPARE(named.ValueOr(QStringLiteral("fallback")), QStringLiteral("payload.exe"));

        const auto unnamed = Named(false);
        QVERIFY(!unnamed);
        QCOMPARE(unnamed.Reason(), QStringLiteral("no name"));
        QCOMPARE(unnamed.ValueOr(QStringLiteral("fallback")), QStringLiteral("fallback"));
    }

    // A value that cannot be copied is moved in and out.
    void aValueMovesOut()
    {
        enum class Why { Gone };
        Result<std::unique_ptr<int>, Why> held = std::make_unique<int>(7);
        QVERIFY(held);
        const std::unique_ptr<int> taken = std::move(held).Value();
        QCOMPARE(*taken, 7);
        const Result<std::unique_ptr<int>, Why> gone = Fail(Why::Gone);
        QCOMPARE(gone.Reason(), Why::Gone);
    }

    void nothingButWhetherItWorked()
    {
        const Result<void, QString> done = {};
        QVERIFY(done.IsOk());
        const Result<void, QString> failed = Fail(QStringLiteral("disk full"));
        QVERIFY(!failed);
        QCOMPARE(failed.Reason(), QStringLiteral("disk full"));
    }
};

QUILLFEN_TEST_APPLESS_MAIN(TestResult)
#include "tst_result.moc"
