// The folder names Windows refuses, checked on every platform.
#include "DownloadFolder.h"
#include "TestMain.h"
#include "Utf8Text.h"
#include "WindowsFolderNames.h"

#include <QTest>

using Problem = CWindowsFolderNames::Problem;
// The test tables hold their cells as QVariant, so both types must be known to the meta-type
// system before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<Problem>)
Q_DECLARE_METATYPE(CDownloadFolder::Refusal)

class TestWindowsFolderNames : public QObject {
    Q_OBJECT
private slots:
    void namesWindowsRefuse_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<std::optional<Problem>>("problem");
        QTest::addColumn<QString>("name");  // the name found, when there is a problem
        // The expected results are full optionals because a cell must have exactly its column's
        // type: a bare Problem or std::nullopt would not match.
        const std::optional<Problem> none;
        const std::optional reserved(Problem::ReservedName);
        const std::optional trailing(Problem::TrailingDotOrSpace);
        const std::optional forbidden(Problem::ForbiddenCharacter);
        QTest::newRow("a plain folder") << "C:\\Games\\Downloads" << none << QString();
        QTest::newRow("Chinese names") << Utf8(u8"C:\\Users\\张三\\下载") << none << QString();
        QTest::newRow("forward slashes") << "C:/Games/Downloads" << none << QString();
        // The colon of the drive is no forbidden character, and no name is left after the
        // separator.
        QTest::newRow("the drive's root") << "D:\\" << none << QString();
        QTest::newRow("a separator at the end") << "C:\\Games\\" << none << QString();
        QTest::newRow("dots inside a name") << "C:\\Games\\v1.2.final" << none << QString();
        // Each name resembles a device without being one: COM10 has a digit too many, LPT0 lies
        // outside 1 to 9, and the others run on past CON, NUL and AUX. Matching by prefix would
        // refuse them.
        QTest::newRow("a name that starts like a device")
            << "C:\\CONSOLE\\COM10\\LPT0\\NULL\\AUXILIARY" << none << QString();
        QTest::newRow("a space inside a name") << "C:\\Program Files\\Game" << none << QString();
        // Both end in a dot but are steps in a path, not names, so the trailing-dot rule must let
        // them pass. Three dots, further down, are refused.
        QTest::newRow("dot and dot-dot") << "C:\\Games\\.\\..\\Downloads" << none << QString();
        QTest::newRow("a network share") << "\\\\nas\\share\\Games" << none << QString();
        // The question mark belongs to the prefix, so it must not be reported as a forbidden
        // character.
        QTest::newRow("the long-path prefix") << "\\\\?\\C:\\Games" << none << QString();

        QTest::newRow("CON") << "C:\\Games\\CON" << reserved << QStringLiteral("CON");
        QTest::newRow("con, lower case, at the end") << "C:\\con" << reserved << QStringLiteral("con");
        // The part before the dot decides, here "nul", but the finding carries the whole name. The
        // name also sits in the middle of the path, so checking the last one alone would miss it.
        QTest::newRow("NUL with an extension") << "C:\\Games\\nul.txt\\x" << reserved << QStringLiteral("nul.txt");
        // Cutting at the dot leaves "PRN" and two spaces, which must be dropped before the
        // comparison.
        QTest::newRow("PRN with spaces before the dot") << "C:\\PRN  .dir" << reserved << QStringLiteral("PRN  .dir");
        QTest::newRow("AUX") << "C:/aux/Downloads" << reserved << QStringLiteral("aux");
        QTest::newRow("COM1") << "C:\\COM1" << reserved << QStringLiteral("COM1");
        QTest::newRow("COM9") << "C:\\Com9.games" << reserved << QStringLiteral("Com9.games");
        QTest::newRow("LPT1") << "C:\\lpt1" << reserved << QStringLiteral("lpt1");
        QTest::newRow("LPT9") << "C:\\LPT9\\a" << reserved << QStringLiteral("LPT9");
        // Windows takes the superscript digits for port numbers too, so testing for the ASCII
        // digits 1 to 9 is not enough.
        QTest::newRow("COM superscript one") << Utf8(u8"C:\\COM¹") << reserved << Utf8(u8"COM¹");
        QTest::newRow("LPT superscript three") << Utf8(u8"C:\\lpt³.x") << reserved << Utf8(u8"lpt³.x");
        QTest::newRow("CONIN$") << "C:\\CONIN$" << reserved << QStringLiteral("CONIN$");
        QTest::newRow("CONOUT$") << "C:\\conout$" << reserved << QStringLiteral("conout$");
        QTest::newRow("a reserved name on a share") << "\\\\nas\\share\\CON" << reserved << QStringLiteral("CON");

        QTest::newRow("a trailing dot") << "C:\\Games." << trailing << QStringLiteral("Games.");
        QTest::newRow("a trailing space") << "C:\\Games \\Downloads" << trailing << QStringLiteral("Games ");
        QTest::newRow("three dots") << "C:\\Games\\..." << trailing << QStringLiteral("...");
        // The first folder ends in an ideographic full stop, which is not the ASCII dot and is
        // accepted. The finding is therefore the second name.
        QTest::newRow("a Chinese name with a dot") << Utf8(u8"C:\\下载。\\游戏.")
                                                   << trailing << Utf8(u8"游戏.");

        // A colon is accepted as part of the drive and refused in a later name.
        QTest::newRow("a colon after the drive") << "C:\\Games:2" << forbidden << QStringLiteral("Games:2");
        QTest::newRow("a question mark") << "C:\\Games?" << forbidden << QStringLiteral("Games?");
        QTest::newRow("a star") << "C:\\*" << forbidden << QStringLiteral("*");
        QTest::newRow("angle brackets") << "C:\\<Games>" << forbidden << QStringLiteral("<Games>");
        QTest::newRow("a quote") << "C:\\\"Games\"" << forbidden << QStringLiteral("\"Games\"");
        QTest::newRow("a bar") << "C:\\a|b" << forbidden << QStringLiteral("a|b");
        // Control characters are refused like the visible ones; the tab stays in the reported
        // name.
        QTest::newRow("a tab") << "C:\\a\tb" << forbidden << QStringLiteral("a\tb");
    }
    void namesWindowsRefuse()
    {
        QFETCH(QString, folder);
        QFETCH(std::optional<Problem>, problem);
        QFETCH(QString, name);
        const auto finding = CWindowsFolderNames::Check(folder);
        // Reduces the finding to its kind, with no finding becoming an empty optional, so that
        // accepted and refused folders go through the same comparison.
        QCOMPARE(finding ? std::optional(finding->problem) : std::nullopt, problem);
        // A finding has to exist before its name can be read; for accepted folders the name column
        // is unused.
        if (finding) QCOMPARE(finding->name, name);
    }

    // The folder messages quote the name Windows refuses, so that a trailing
    // space shows.
    void reasonsQuoteTheRefusedName_data()
    {
        QTest::addColumn<CDownloadFolder::Refusal>("refusal");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        using Refusal = CDownloadFolder::Refusal;
        QTest::newRow("reserved") << Refusal::ReservedName << Utf8(u8"C:\\游戏\\Aux.dat")
                                  << Utf8(u8"“Aux.dat”是 Windows 保留的设备名");
        // Reason is given the whole folder and must pick out the offending name itself, here the
        // first one and not the last.
        QTest::newRow("trailing space") << Refusal::TrailingDotOrSpace << Utf8(u8"C:\\下载 \\游戏")
                                        << Utf8(u8"目录名“下载 ”以点或空格结尾");
        QTest::newRow("forbidden") << Refusal::ForbiddenCharacter << QStringLiteral("C:\\a?b")
                                   << Utf8(u8"目录名“a?b”含有 Windows 不允许的字符 < > : \" | ? *");
    }
    void reasonsQuoteTheRefusedName()
    {
        QFETCH(CDownloadFolder::Refusal, refusal);
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QCOMPARE(CDownloadFolder::Reason(refusal, folder), reason);
    }

    // The installer must stay within MAX_PATH inside the folder: a folder of
    // the longest length taken plus a separator and the name is 259 characters.
    void roomForTheInstaller()
    {
        // Ten characters, six Chinese ones and ".exe", so the longest folder is 259 - 1 - 10 =
        // 248. Counting UTF-8 bytes would give 22 for the name and a shorter folder.
        const QString installer = Utf8(u8"星河安装程序.exe");
        const int longest = CWindowsFolderNames::MaxFolderChars(installer);
        QCOMPARE(longest + 1 + installer.size(), CWindowsFolderNames::MaxPathChars);
        // A fixed number checks the result apart from the sum above: the name has 25 characters,
        // and 259 - 1 - 25 = 233.
        QCOMPARE(CWindowsFolderNames::MaxFolderChars(QStringLiteral("Brantoria_CN_20091125.exe")), 233);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestWindowsFolderNames)
#include "tst_windows_folder_names.moc"
