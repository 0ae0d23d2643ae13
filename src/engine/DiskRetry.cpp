#include "DiskRetry.h"

#include "EngineLog.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace lt = libtorrent;

CDiskRetry::CDiskRetry(std::chrono::seconds interval)
{
    m_timer.setInterval(std::max(std::chrono::milliseconds(interval), std::chrono::milliseconds(100)));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
}

void CDiskRetry::Watch(const lt::torrent_handle& handle)
{
    m_handle = handle;
    m_stoppedAtLastLook = false;
    m_timer.start();
}

bool CDiskRetry::StoppedByWrite(const lt::torrent_status& status)
{
    // A finished or seeding torrent has nothing left to write, so upload mode does not count as a
    // stop there.
    return (status.flags & lt::torrent_flags::upload_mode) && status.state != lt::torrent_status::seeding &&
           status.state != lt::torrent_status::finished;
}

bool CDiskRetry::Stopped(const lt::torrent_status& status) { return status.errc || StoppedByWrite(status); }

void CDiskRetry::Look()
{
    try {
        const lt::torrent_status status = m_handle.status();
        // A stop seen for the first time has lasted less than an interval:
        // it is taken up at the next look if it lasts.
        const bool stoppedBefore = std::exchange(m_stoppedAtLastLook, Stopped(status));
        if (!m_stoppedAtLastLook || !stoppedBefore) return;
        qCInfo(lcEngine) << "taking the stopped download up again";
        if (status.errc) {
            m_handle.clear_error();
            m_handle.resume();
        }
        if (status.flags & lt::torrent_flags::upload_mode) m_handle.unset_flags(lt::torrent_flags::upload_mode);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "taking the stopped download up again failed:" << e.what();
    }
}
