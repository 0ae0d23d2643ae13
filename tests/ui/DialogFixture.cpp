#include "DialogFixture.h"

#include "AppPaths.h"
#include "PayloadTorrentResource.h"
#include "QuillfenDlg.h"
#include "SamplePayload.h"
#include "SessionConfig.h"
#include "TorrentEngine.h"
#include "TorrentMaker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QTest>
#include <QUuid>

namespace {
// A bencoded string is its length in bytes, a colon and the bytes: "name" becomes 4:name.
// BInt(40000) gives i40000e.
QByteArray BString(const QByteArray& text) { return QByteArray::number(text.size()) + ':' + text; }
QByteArray BInt(qint64 value) { return 'i' + QByteArray::number(value) + 'e'; }

// Distinct, deterministic bytes.
QByteArray Filler(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 256 is seed + 1, not
    // seed again.
    for (int i = 0; i < size; ++i) bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

const QString kSettingsOrganisation = QStringLiteral("OrvanelTest");
const QString kSettingsApplication = QStringLiteral("quillfen-ui-test");

// On Windows the settings are the user's registry, shared by every test
// process of the run, and a process id comes again once its process has
// ended: each fixture keeps its folder under a name no other fixture has and
// removes it at the end.
void RemoveSettingsSection(const QString& section)
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganisation, kSettingsApplication).remove(section);
}
}  // namespace

CDialogFixture::CDialogFixture()
    : settings(kSettingsOrganisation, kSettingsApplication, QUuid::createUuid().toString(QUuid::Id128))
{
    downloadDir = QDir(root.path()).filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloadDir);
    torrentFile = QDir(root.path()).filePath(QStringLiteral("seed.dat"));
    GetAppPaths()->clear();
    GetAppPaths()->write(CAppPaths::szTorrentFile, torrentFile);
    GetAppPaths()->write(CAppPaths::szTempDir, root.path());
    engine = std::make_unique<CTorrentEngine>(MakeLoopbackConfig(QStringLiteral("127.0.0.1")));
    engine->Start();
}

CDialogFixture::~CDialogFixture()
{
    dialog.reset();  // the dialog goes first, then the engine
    engine.reset();
    GetAppPaths()->clear();
    RemoveSettingsSection(settings.Section());
}

// Empty input means that making the torrent failed, and gives false, as does a short write.
bool CDialogFixture::WriteTorrent(const QByteArray& torrent)
{
    QFile file(torrentFile);
    return !torrent.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(torrent) == torrent.size();
}

// A sparse payload gets its length without its bytes being written and reads as zeros, which makes
// large sizes cheap.
bool CDialogFixture::UseOwnPayload(qint64 size, bool sparse)
{
    payloadName = QStringLiteral("payload.bin");
    const QString path = QDir(downloadDir).filePath(payloadName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (sparse) {
        if (!file.resize(size)) return false;
    } else {
        const QByteArray block = Filler(1 << 16, 'q');
        // The last block is cut to fit: 100000 bytes are written as 65536 and 34464.
        for (qint64 left = size; left > 0; left -= block.size()) file.write(block.left(int(std::min<qint64>(left, block.size()))));
    }
    // Closing flushes the buffered bytes, which MakeTorrent must find when it reads the path.
    file.close();
    TorrentMakeOptions options;
    // Larger pieces keep the hash list of a big sparse file short: 1 GiB makes 256 pieces of 4
    // MiB.
    options.pieceLength = sparse ? (4 << 20) : (256 << 10);
    return WriteTorrent(MakeTorrent(path, options).ValueOr(QByteArray()));
}

// Name and size come from the built-in torrent itself, so the payload written fits it.
bool CDialogFixture::UseSamplePayload()
{
    const auto torrent = PayloadTorrentResource::Read();
    if (!torrent) return false;
    const auto summary = InspectTorrent(torrent.Value());
    if (!summary) return false;
    payloadName = summary.Value().name;
    return WriteSamplePayload(QDir(downloadDir).filePath(payloadName), summary.Value().totalSize) &&
           WriteTorrent(torrent.Value());
}

bool CDialogFixture::UseTwoFilePayload()
{
    payloadName = QStringLiteral("twofiles");
    const int pieceLength = 32 << 10;
    const QByteArray first = Filler(40000, 'a');
    const QByteArray second = Filler(30000, 'b');
    const QDir folder(QDir(downloadDir).filePath(payloadName));
    QDir().mkpath(folder.path());
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("a.bin"), first}, std::pair{QStringLiteral("b.bin"), second}}) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    }
    // Pieces run across file boundaries, so the files are joined in list order before hashing.
    // 70000 bytes make three pieces, the second holding the end of a.bin and the start of b.bin,
    // the last only 4464 bytes.
    const QByteArray all = first + second;
    QByteArray pieces;
    for (int offset = 0; offset < all.size(); offset += pieceLength) {
        pieces += QCryptographicHash::hash(all.mid(offset, pieceLength), QCryptographicHash::Sha1);
    }
    // Bencoded dictionaries need sorted keys, here and below; "piece length" precedes "pieces"
    // because a space sorts before "s".
    const QByteArray files = 'l' + ('d' + BString("length") + BInt(first.size()) + BString("path") + 'l' + BString("a.bin") + 'e' + 'e') +
                             ('d' + BString("length") + BInt(second.size()) + BString("path") + 'l' + BString("b.bin") + 'e' + 'e') + 'e';
    const QByteArray info = 'd' + BString("files") + files + BString("name") + BString(payloadName.toUtf8()) +
                            BString("piece length") + BInt(pieceLength) + BString("pieces") + BString(pieces) + 'e';
    return WriteTorrent('d' + BString("info") + info + 'e');
}

bool CDialogFixture::UseBrokenTorrent()
{
    payloadName.clear();
    return WriteTorrent(QByteArrayLiteral("this is not a torrent"));
}

// Without storeFolder the download folder is not written to the settings. The fixture owns the
// returned dialog, and a further call replaces it.
CQuillfenDlg* CDialogFixture::MakeDialog(bool storeFolder)
{
    if (storeFolder) settings.WriteDownloadDir(downloadDir);
    dialog = std::make_unique<CQuillfenDlg>(engine.get(), settings);
    return dialog.get();
}

// Gives null for any outcome but Ready, though the dialog stays in the fixture.
CQuillfenDlg* CDialogFixture::InitDialog()
{
    MakeDialog();
    return dialog->OnInitDialog() == CQuillfenDlg::InitOutcome::Ready ? dialog.get() : nullptr;
}

CQuillfenDlg* CDialogFixture::ShowDialog()
{
    if (!InitDialog()) return nullptr;
    dialog->show();
    return QTest::qWaitForWindowExposed(dialog.get()) ? dialog.get() : nullptr;
}

bool CDialogFixture::WaitForSeedingUnseenByDialog(int timeoutMs)
{
    // The engine reads the library's reports and takes up its check at start
    // meanwhile; none of its signals reaches the dialog.
    const QSignalBlocker quiet(engine.get());
    QElapsedTimer clock;
    clock.start();
    // The state is polled because the engine's signals are blocked; qWait keeps the event loop
    // turning meanwhile.
    while (engine->GetStatus().state != TorrentState::Seeding) {
        if (clock.elapsed() > timeoutMs) return false;
        QTest::qWait(20);
    }
    return true;
}

QLabel* CDialogFixture::Label(int id) const { return qobject_cast<QLabel*>(dialog->GetDlgItem(id)); }

// A missing label and an empty one both give an empty string.
QString CDialogFixture::LabelText(int id) const
{
    const QLabel* label = Label(id);
    return label ? label->text() : QString();
}
