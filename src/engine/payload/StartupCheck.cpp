#include "StartupCheck.h"

#include "PieceCheck.h"

#include <QMetaObject>

CStartupCheck::CStartupCheck(QObject* context, std::function<void()> over) : m_context(context), m_over(std::move(over))
{
}

CStartupCheck::~CStartupCheck() = default;

void CStartupCheck::Start(std::shared_ptr<const libtorrent::torrent_info> torrent, const std::string& savePath,
                          bool held)
{
    // Called on the check's last thread. The check it names may have been
    // called off, or ended and replaced, by the time the call is taken up.
    auto done = [this] {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (m_check && m_check->Finished()) m_over();
            },
            Qt::QueuedConnection);
    };
    m_check = std::make_unique<CPieceCheck>(std::move(torrent), savePath, std::move(done));
    m_held = held;
    if (!m_held) m_check->Start();
}

void CStartupCheck::Release()
{
    if (!m_check || !m_held) return;
    m_held = false;
    m_check->Start();
}

std::int64_t CStartupCheck::BytesChecked() const { return m_check ? m_check->BytesChecked() : 0; }

std::int64_t CStartupCheck::BytesVerified() const { return m_check ? m_check->BytesVerified() : 0; }

libtorrent::typed_bitfield<libtorrent::piece_index_t> CStartupCheck::Finish()
{
    if (!m_check) return {};
    auto verified = m_check->Verified();
    m_check.reset();
    return verified;
}

void CStartupCheck::Cancel() { m_check.reset(); }
