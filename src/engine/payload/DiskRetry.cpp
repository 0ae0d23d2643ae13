/*
 * Polls one torrent each second and, while an error or upload mode keeps it from completing,
 * restarts it once per interval. Watch supplies the handle and starts the timer; each tick then
 * runs Look.
 */
#include "DiskRetry.h"

#include "EngineLog.h"
#include "LibraryCall.h"


namespace lt = libtorrent;

namespace {
constexpr std::chrono::milliseconds kLookInterval(1000);
}  // namespace

CDiskRetry::CDiskRetry(std::chrono::seconds interval) : m_interval(interval)
{
    m_timer.setInterval(kLookInterval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
}

void CDiskRetry::Watch(const lt::torrent_handle& handle)
{
    m_handle = handle;
    m_nextRetry.reset();
    m_timer.start();
}

bool CDiskRetry::StoppedByWrite(const lt::torrent_status& status)
{
    // A finished or seeding torrent has no pieces left to write, so upload mode does not count
    // there.
    return (status.flags & lt::torrent_flags::upload_mode) && status.state != lt::torrent_status::seeding &&
           status.state != lt::torrent_status::finished;
}

bool CDiskRetry::Stopped(const lt::torrent_status& status) { return status.errc || StoppedByWrite(status); }

void CDiskRetry::Look()
{
    LibraryCall("taking the stopped download up again", [&] {
        const lt::torrent_status status = m_handle.status(lt::status_flags_t{});  // the state and flags alone
        if (!Stopped(status)) {
            // Forgetting the deadline makes a later stop wait a full interval again.
            m_nextRetry.reset();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // The first tick that finds it stopped sets the deadline: with 30 s, the retry comes about
        // 30 s later.
        if (!m_nextRetry) m_nextRetry = now + m_interval;
        if (now < *m_nextRetry) return;
        m_nextRetry = now + m_interval;
        qCInfo(lcEngine) << "taking the stopped download up again";
        if (status.errc) {
            m_handle.clear_error();
            m_handle.resume();
        }
        if (status.flags & lt::torrent_flags::upload_mode) m_handle.unset_flags(lt::torrent_flags::upload_mode);
    });
}
