#include "StartupCheck.h"

#include "PieceCheck.h"

namespace {
// How soon a finished check is taken up: a small part of the check of even
// a small payload.
constexpr int kPollMs = 10;
}  // namespace

CStartupCheck::CStartupCheck(QObject* context, std::function<void()> over) : m_over(std::move(over))
{
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, context, [this] {
        if (m_check && m_check->Finished()) m_over();
    });
}

CStartupCheck::~CStartupCheck() = default;

void CStartupCheck::Start(std::shared_ptr<const libtorrent::torrent_info> torrent, const std::string& savePath)
{
    m_check = std::make_unique<CPieceCheck>(std::move(torrent), savePath);
    m_check->Start();
    m_poll.start();
}

std::int64_t CStartupCheck::BytesChecked() const { return m_check ? m_check->BytesChecked() : 0; }

std::int64_t CStartupCheck::BytesVerified() const { return m_check ? m_check->BytesVerified() : 0; }

libtorrent::typed_bitfield<libtorrent::piece_index_t> CStartupCheck::Finish()
{
    m_poll.stop();
    if (!m_check) return {};
    auto verified = m_check->Verified();
    m_check.reset();
    return verified;
}

void CStartupCheck::Cancel()
{
    m_poll.stop();
    m_check.reset();
}
