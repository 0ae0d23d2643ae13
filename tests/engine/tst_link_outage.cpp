// What a change of the machine's addresses means for the connections: a link
// that drops and returns keeps them, a network that changes for good starts
// over. Each row is a sequence of changes of the usable addresses, and the
// step expected for its last one.
#include "LinkOutage.h"
#include "TestMain.h"

#include <QTest>

#include <utility>
#include <vector>

namespace {
using Step = CLinkOutage::Step;

// One change: the addresses usable after it.
using Sets = std::vector<QStringList>;

bool IsIpv6(const QString& address) { return address.contains(QLatin1Char(':')); }
bool HasFamily(const QStringList& addresses, bool ipv6)
{
    for (const QString& address : addresses)
        if (IsIpv6(address) == ipv6) return true;
    return false;
}

// Reads 'sets' in turn (the first is the set at start) and returns the step
// of each change, as the address watch would tell them.
std::vector<Step> Steps(const Sets& sets)
{
    CLinkOutage outage;
    std::vector<Step> steps;
    for (std::size_t i = 1; i < sets.size(); ++i) {
        const QStringList& before = sets[i - 1];
        const QStringList& now = sets[i];
        QStringList gone, added;
        for (const QString& address : before)
            if (!now.contains(address)) gone.append(address);
        for (const QString& address : now)
            if (!before.contains(address)) added.append(address);
        const bool appeared =
            (HasFamily(now, false) && !HasFamily(before, false)) || (HasFamily(now, true) && !HasFamily(before, true));
        steps.push_back(outage.Read(gone, added, now, appeared));
    }
    return steps;
}
}  // namespace

Q_DECLARE_METATYPE(Sets)
Q_DECLARE_METATYPE(std::vector<Step>)

class TestLinkOutage : public QObject {
    Q_OBJECT
private slots:
    void steps_data()
    {
        QTest::addColumn<Sets>("sets");
        QTest::addColumn<std::vector<Step>>("expected");
        const QString v4 = QStringLiteral("10.0.0.2"), v4b = QStringLiteral("10.0.0.3");
        const QString v6 = QStringLiteral("fd00::2"), v6b = QStringLiteral("fd00::3");
        QTest::newRow("link drops and returns") << Sets{{v4}, {}, {v4}} << std::vector{Step::LinkDown, Step::LinkBack};
        QTest::newRow("returns renumbered") << Sets{{v4}, {}, {v4b}} << std::vector{Step::LinkDown, Step::StartOver};
        // Both families go with the link; IPv4 comes back first and IPv6 a
        // second later, after its check on the link: one return.
        QTest::newRow("dual stack returns in two steps")
            << Sets{{v4, v6}, {}, {v4}, {v4, v6}} << std::vector{Step::LinkDown, Step::LinkBack, Step::LinkBack};
        QTest::newRow("dual stack returns with a new IPv6 address")
            << Sets{{v4, v6}, {}, {v4}, {v4, v6b}} << std::vector{Step::LinkDown, Step::LinkBack, Step::StartOver};
        // Renumbered without the link dropping: the old address goes first.
        QTest::newRow("renumbered in place") << Sets{{v4}, {v4, v4b}, {v4b}} << std::vector{Step::Follow, Step::StartOver};
        QTest::newRow("one family goes, the other works")
            << Sets{{v4, v6}, {v4}} << std::vector{Step::StartOver};
        QTest::newRow("a family appears") << Sets{{v4}, {v4, v6}} << std::vector{Step::StartOver};
        QTest::newRow("a second address of a family") << Sets{{v4}, {v4, v4b}} << std::vector{Step::Follow};
        // Only the last drop counts: an address of an earlier one is new now.
        QTest::newRow("two drops, each with its own address")
            << Sets{{v4}, {}, {v4b}, {}, {v4}} << std::vector{Step::LinkDown, Step::StartOver, Step::LinkDown, Step::StartOver};
        // A link that drops several times in a row, always with its address.
        QTest::newRow("blinks twice") << Sets{{v4}, {}, {v4}, {}, {v4}}
                                      << std::vector{Step::LinkDown, Step::LinkBack, Step::LinkDown, Step::LinkBack};
        // No address at start (the link came up after the program): the first
        // one is new.
        QTest::newRow("no address at start") << Sets{{}, {v4}} << std::vector{Step::StartOver};
    }

    void steps()
    {
        QFETCH(Sets, sets);
        QFETCH(std::vector<Step>, expected);
        const std::vector<Step> steps = Steps(sets);
        QCOMPARE(int(steps.size()), int(expected.size()));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i] != expected[i])
                QFAIL(qPrintable(QStringLiteral("change %1: step %2, expected %3").arg(i + 1).arg(int(steps[i])).arg(int(expected[i]))));
        }
    }

    // While the link is down, Down() says so, and only then.
    void downWhileNoAddressIsLeft()
    {
        CLinkOutage outage;
        QVERIFY(!outage.Down());
        outage.Read({QStringLiteral("10.0.0.2")}, {}, {}, false);
        QVERIFY(outage.Down());
        outage.Read({}, {QStringLiteral("10.0.0.2")}, {QStringLiteral("10.0.0.2")}, true);
        QVERIFY(!outage.Down());
    }
};

QUILLFEN_TEST_APPLESS_MAIN(TestLinkOutage)
#include "tst_link_outage.moc"
