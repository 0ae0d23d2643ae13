// The folder names Windows refuses, checked on every platform.
#include "TestMain.h"
#include "Utf8Text.h"
#include "WindowsFolderNames.h"

#include <QTest>

using Problem = CWindowsFolderNames::Problem;
Q_DECLARE_METATYPE(std::optional<Problem>)

class TestWindowsFolderNames : public QObject {
    Q_OBJECT
private slots:
    void namesWindowsRefuse_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<std::optional<Problem>>("problem");
        const std::optional<Problem> none;
        QTest::newRow("a plain folder") << "C:\\Games\\Downloads" << none;
        QTest::newRow("Chinese names") << Utf8(u8"C:\\Users\\张三\\下载") << none;
        QTest::newRow("forward slashes") << "C:/Games/Downloads" << none;
        QTest::newRow("the drive's root") << "D:\\" << none;
        QTest::newRow("a separator at the end") << "C:\\Games\\" << none;
        QTest::newRow("dots inside a name") << "C:\\Games\\v1.2.final" << none;
        QTest::newRow("a name that starts like a device") << "C:\\CONSOLE\\COM10\\LPT0\\NULL\\AUXILIARY" << none;
        QTest::newRow("a space inside a name") << "C:\\Program Files\\Game" << none;
        QTest::newRow("dot and dot-dot") << "C:\\Games\\.\\..\\Downloads" << none;
        QTest::newRow("a network share") << "\\\\nas\\share\\Games" << none;
        QTest::newRow("the long-path prefix") << "\\\\?\\C:\\Games" << none;

        QTest::newRow("CON") << "C:\\Games\\CON" << std::optional(Problem::ReservedName);
        QTest::newRow("con, lower case, at the end") << "C:\\con" << std::optional(Problem::ReservedName);
        QTest::newRow("NUL with an extension") << "C:\\Games\\nul.txt\\x" << std::optional(Problem::ReservedName);
        QTest::newRow("PRN with spaces before the dot") << "C:\\PRN  .dir" << std::optional(Problem::ReservedName);
        QTest::newRow("AUX") << "C:/aux/Downloads" << std::optional(Problem::ReservedName);
        QTest::newRow("COM1") << "C:\\COM1" << std::optional(Problem::ReservedName);
        QTest::newRow("COM9") << "C:\\Com9.games" << std::optional(Problem::ReservedName);
        QTest::newRow("LPT1") << "C:\\lpt1" << std::optional(Problem::ReservedName);
        QTest::newRow("LPT9") << "C:\\LPT9\\a" << std::optional(Problem::ReservedName);
        QTest::newRow("COM superscript one") << Utf8(u8"C:\\COM¹") << std::optional(Problem::ReservedName);
        QTest::newRow("LPT superscript three") << Utf8(u8"C:\\lpt³.x") << std::optional(Problem::ReservedName);
        QTest::newRow("CONIN$") << "C:\\CONIN$" << std::optional(Problem::ReservedName);
        QTest::newRow("CONOUT$") << "C:\\conout$" << std::optional(Problem::ReservedName);
        QTest::newRow("a reserved name on a share") << "\\\\nas\\share\\CON" << std::optional(Problem::ReservedName);

        QTest::newRow("a trailing dot") << "C:\\Games." << std::optional(Problem::TrailingDotOrSpace);
        QTest::newRow("a trailing space") << "C:\\Games \\Downloads" << std::optional(Problem::TrailingDotOrSpace);
        QTest::newRow("three dots") << "C:\\Games\\..." << std::optional(Problem::TrailingDotOrSpace);
        QTest::newRow("a Chinese name with a dot") << Utf8(u8"C:\\下载。\\游戏.")
                                                   << std::optional(Problem::TrailingDotOrSpace);

        QTest::newRow("a colon after the drive") << "C:\\Games:2" << std::optional(Problem::ForbiddenCharacter);
        QTest::newRow("a question mark") << "C:\\Games?" << std::optional(Problem::ForbiddenCharacter);
        QTest::newRow("a star") << "C:\\*" << std::optional(Problem::ForbiddenCharacter);
        QTest::newRow("angle brackets") << "C:\\<Games>" << std::optional(Problem::ForbiddenCharacter);
        QTest::newRow("a quote") << "C:\\\"Games\"" << std::optional(Problem::ForbiddenCharacter);
        QTest::newRow("a bar") << "C:\\a|b" << std::optional(Problem::ForbiddenCharacter);
        QTest::newRow("a tab") << "C:\\a\tb" << std::optional(Problem::ForbiddenCharacter);
    }
    void namesWindowsRefuse()
    {
        QFETCH(QString, folder);
        QFETCH(std::optional<Problem>, problem);
        QCOMPARE(CWindowsFolderNames::Check(folder), problem);
    }

    // The installer must stay within MAX_PATH inside the folder: a folder of
    // the longest length taken plus a separator and the name is 259 characters.
    void roomForTheInstaller()
    {
        const QString installer = Utf8(u8"星河安装程序.exe");
        const int longest = CWindowsFolderNames::MaxFolderChars(installer);
        QCOMPARE(longest + 1 + installer.size(), CWindowsFolderNames::MaxPathChars);
        QCOMPARE(CWindowsFolderNames::MaxFolderChars(QStringLiteral("Brantoria_CN_20091125.exe")), 233);
    }
};

QUILLFEN_TEST_GUILESS_MAIN(TestWindowsFolderNames)
#include "tst_windows_folder_names.moc"
