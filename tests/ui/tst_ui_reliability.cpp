// The download folder when it is bad: a stored "DownloadDir" that is empty,
// far too long, a file, missing, impossible to create or to write into,
// relative, or named beyond the basic plane; and a change of folder to a
// folder that nobody, root included, can write into. Each case ends with the
// folder used, created, or refused with a message and asked for again; the
// payload never goes anywhere else.
//
// The read-only folder is a read-only tmpfs in a mount namespace of the
// test's own (needs root; those rows are skipped otherwise).
#include "AppPaths.h"
#include "DialogFixture.h"
#include "ResourceIds.h"
#include "SwarmFixture.h"
#include "PrivateNamespaces.h"
#include "QuillfenDlg.h"
#include "TorrentEngine.h"
#include "UiTestMain.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
bool g_privateMounts = false;
QString g_why;

const QString kPrompt = Utf8(u8"请选择下载保存的位置");

// A folder in the fixture's root with a read-only filesystem mounted on it,
// unmounted again at the end of the scope.
class CReadOnlyFolder {
public:
    explicit CReadOnlyFolder(const QString& path) : m_path(path)
    {
        QDir().mkpath(path);
        m_mounted = g_privateMounts && MountReadOnlyDisk(path, &m_why);
        if (!g_privateMounts) m_why = g_why;
    }
    ~CReadOnlyFolder()
    {
        if (m_mounted) UnmountSmallDisk(m_path);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

private:
    QString m_path;
    bool m_mounted = false;
    QString m_why;
};

QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}
}  // namespace

class TestUiReliability : public QObject {
    Q_OBJECT
private slots:
    void storedFolderEndsInADefinedWay_data()
    {
        QTest::addColumn<QString>("stored");    // %ROOT% stands for the fixture's folder
        QTest::addColumn<QString>("outcome");   // "used", "picker" or "refused"
        QTest::addColumn<QString>("reason");    // part of the message when refused
        QTest::newRow("empty: the first-run picker") << QString() << "picker" << QString();
        QTest::newRow("10,000 characters") << QStringLiteral("/") + QString(9999, QLatin1Char('d')) << "refused"
                                           << Utf8(u8"路径太长");
        QTest::newRow("a file, not a folder") << "%ROOT%/plain-file" << "refused" << Utf8(u8"这是一个文件，不是目录");
        QTest::newRow("a folder that does not exist") << "%ROOT%/not/yet/there" << "used" << QString();
        QTest::newRow("a folder that cannot be created") << "/proc/quillfen-downloads" << "refused"
                                                         << Utf8(u8"无法创建这个目录");
        QTest::newRow("a folder nobody can write into (/proc)") << "/proc" << "refused"
                                                               << Utf8(u8"无法在这个目录中写入文件");
        QTest::newRow("a read-only filesystem") << "%ROOT%/read-only" << "refused" << Utf8(u8"无法在这个目录中写入文件");
        QTest::newRow("a relative path") << "quillfen-relative-downloads" << "refused" << Utf8(u8"不是完整的路径");
        QTest::newRow("characters beyond the basic plane")
            << Utf8(u8"%ROOT%/下载 😀 𠀀 𝄞") << "used" << QString();
    }
    void storedFolderEndsInADefinedWay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        stored.replace(QStringLiteral("%ROOT%"), f.root.path());

        const QString plainFile = QDir(f.root.path()).filePath(QStringLiteral("plain-file"));
        QFile plain(plainFile);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("a file where a folder was expected");
        plain.close();
        const QByteArray plainBefore = FileHash(plainFile);
        CReadOnlyFolder readOnly(QDir(f.root.path()).filePath(QStringLiteral("read-only")));
        if (QTest::currentDataTag() == QLatin1String("a read-only filesystem") && !readOnly.mounted())
            QSKIP(qPrintable(QStringLiteral("no read-only filesystem: %1").arg(readOnly.why())));

        // Where the picker leads, when it is asked: the folder holding the payload.
        f.desktop.folderAnswers = {f.downloadDir};
        f.settings.WriteDownloadDir(stored);
        f.MakeDialog(false);
        QVERIFY(f.dialog->OnInitDialog() == CQuillfenDlg::InitOutcome::Ready);

        const QString expected = outcome == QLatin1String("used") ? stored : f.downloadDir;
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), expected);
        QCOMPARE(f.engine->SavePath(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        if (outcome == QLatin1String("used")) {
            QVERIFY(f.desktop.folderTitles.isEmpty());
            QVERIFY(f.desktop.messages.isEmpty());
        } else {
            QCOMPARE(f.desktop.folderTitles, QStringList{kPrompt});
            if (outcome == QLatin1String("picker")) {
                QVERIFY(f.desktop.messages.isEmpty());
            } else {
                QCOMPARE(f.desktop.messages.size(), 1);
                const CScriptedDesktop::Message& message = f.desktop.messages.first();
                QCOMPARE(message.icon, CDesktop::Icon::Warning);
                QCOMPARE(message.buttons, CDesktop::Buttons::Ok);
                QVERIFY2(message.text.startsWith(Utf8(u8"上次使用的下载保存目录无法使用（") + reason),
                         qPrintable(message.text));
                QVERIFY2(message.text.size() < 400, "a long stored path is shortened in the message");
            }
        }
        // The payload, already complete, is found where it is and nothing is
        // written at the refused place.
        if (expected == f.downloadDir) {
            QVERIFY2(f.WaitForSeedingUnseenByDialog(), qPrintable(StatusSummary(f.engine.get())));
        }
        QCOMPARE(FileHash(plainFile), plainBefore);
        QVERIFY(!QFileInfo::exists(QStringLiteral("quillfen-relative-downloads")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/quillfen-downloads")));
        if (readOnly.mounted()) QVERIFY(QDir(QDir(f.root.path()).filePath(QStringLiteral("read-only"))).isEmpty());
        // Nothing is stored before a confirmed close: the bad value stays as it was.
        QCOMPARE(f.settings.ReadDownloadDir(), stored);
    }

    // A folder chosen in the first-run picker is checked the same way: a
    // bad answer brings a message and the picker again.
    void firstRunPickerAnswerThatCannotBeUsedIsAskedAgain()
    {
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(1 << 20));
        f.desktop.folderAnswers = {QStringLiteral("/proc"), f.downloadDir};
        f.MakeDialog(false);
        QVERIFY(f.dialog->OnInitDialog() == CQuillfenDlg::InitOutcome::Ready);
        QCOMPARE(f.desktop.folderTitles, QStringList({kPrompt, kPrompt}));
        QCOMPARE(f.desktop.messages.size(), 1);
        QVERIFY2(f.desktop.messages[0].text.startsWith(Utf8(u8"所选目录无法使用（无法在这个目录中写入文件）")),
                 qPrintable(f.desktop.messages[0].text));
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
    }

    // A change of folder to a folder that even root cannot write into is
    // refused before anything moves.
    void changeToAFolderNobodyCanWriteIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("/proc") << QStringLiteral("/proc");
        QTest::newRow("a read-only filesystem") << QStringLiteral("%ROOT%/read-only");
    }
    void changeToAFolderNobodyCanWriteIsRefused()
    {
        QFETCH(QString, target);
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(4 << 20));
        CReadOnlyFolder readOnly(QDir(f.root.path()).filePath(QStringLiteral("read-only")));
        if (target.contains(QStringLiteral("%ROOT%")) && !readOnly.mounted())
            QSKIP(qPrintable(QStringLiteral("no read-only filesystem: %1").arg(readOnly.why())));
        target.replace(QStringLiteral("%ROOT%"), f.root.path());
        QVERIFY(f.InitDialog());
        QVERIFY2(f.WaitForSeedingUnseenByDialog(), qPrintable(StatusSummary(f.engine.get())));

        f.desktop.folderAnswers = {target};
        f.desktop.defaultMessageAnswer = CDesktop::Answer::Ok;
        f.dialog->OnBnClickedChangeDir();
        QCOMPARE(f.desktop.messages.size(), 1);  // the refusal; no question whether to move
        QCOMPARE(f.desktop.messages[0].icon, CDesktop::Icon::Warning);
        QVERIFY(f.desktop.messages[0].text.contains(QDir::toNativeSeparators(target)));
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        QTest::qWait(500);
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
        QCOMPARE(f.engine->GetStatus().state, TorrentState::Seeding);
        QVERIFY(QFile::exists(QDir(f.downloadDir).filePath(f.payloadName)));
    }

    // A move onto a filesystem too small for the payload fails in the
    // library: one message names the target and the reason, the label and
    // the folder on record stay with the old folder, the payload is whole
    // there, and a confirmed close stores the old folder.
    void moveOntoAFilesystemTooSmallKeepsTheOldFolder()
    {
        if (!g_privateMounts) QSKIP(qPrintable(QStringLiteral("no mount namespace of its own: %1").arg(g_why)));
        CDialogFixture f;
        QVERIFY(f.UseOwnPayload(8 << 20));
        const QString small = QDir(f.root.path()).filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        QString why;
        QVERIFY2(MountSmallDisk(small, 2 << 20, &why), qPrintable(why));
        QVERIFY(f.InitDialog());
        QVERIFY2(f.WaitForSeedingUnseenByDialog(), qPrintable(StatusSummary(f.engine.get())));
        const QByteArray before = FileHash(QDir(f.downloadDir).filePath(f.payloadName));

        f.desktop.folderAnswers = {small};
        f.desktop.defaultMessageAnswer = CDesktop::Answer::Ok;
        f.dialog->OnBnClickedChangeDir();
        QTRY_COMPARE_WITH_TIMEOUT(f.desktop.messages.size(), 2, 20000);  // the question, then the failure
        const CScriptedDesktop::Message& failure = f.desktop.messages[1];
        QCOMPARE(failure.icon, CDesktop::Icon::Stop);
        QVERIFY2(failure.text.contains(small), qPrintable(failure.text));
        QVERIFY2(failure.text.contains(Utf8(u8"磁盘空间不足")), qPrintable(failure.text));
        QVERIFY(!f.engine->IsMoving());
        QCOMPARE(f.engine->SavePath(), f.downloadDir);
        QCOMPARE(GetAppPaths()->read(CAppPaths::szDownloadDir), f.downloadDir);
        f.dialog->RefreshStatus(f.engine->GetStatus());
        QCOMPARE(f.LabelText(ResourceId::IDC_LOCATION), QDir::toNativeSeparators(QDir(f.downloadDir).filePath(f.payloadName)));
        QCOMPARE(FileHash(QDir(f.downloadDir).filePath(f.payloadName)), before);
        QVERIFY(!QFile::exists(QDir(small).filePath(f.payloadName)));
        QTRY_COMPARE_WITH_TIMEOUT(f.engine->GetStatus().state, TorrentState::Seeding, 20000);

        f.dialog->OnClose();  // answered OK
        QCOMPARE(f.settings.ReadDownloadDir(), f.downloadDir);
        f.dialog.reset();
        UnmountSmallDisk(small);
    }
};

QUILLFEN_UI_TEST_MAIN_AFTER(TestUiReliability, g_privateMounts = EnterPrivateMounts(&g_why))
#include "tst_ui_reliability.moc"
