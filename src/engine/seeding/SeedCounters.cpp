/*
 * Counts tracker answers and failures, and keeps the session's latest figure for piece messages
 * sent. A timer asks for statistics once a second; the answer arrives later as an alert, so the
 * owner has to pass the session's alerts to Read, and the timer needs a running event loop.
 */
#include "SeedCounters.h"

#include "EngineLog.h"
#include "LibraryCall.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_stats.hpp>


namespace lt = libtorrent;

CSeedCounters::CSeedCounters(lt::session& session) : m_session(session)
{
    // Gives -1 for a name the library does not know; Read then leaves the figure alone.
    m_outgoingPieceIndex = lt::find_metric_idx("ses.num_outgoing_piece");
    LibraryCall("asking for tracker reports", [&] {
        // Answered announces come as tracker reports, which the session
        // otherwise keeps to itself; failures come as errors anyway.
        lt::settings_pack alerts;
        // The present mask is read first and added to, so that alerts others rely on keep coming.
        const int mask = m_session.get_settings().get_int(lt::settings_pack::alert_mask);
        alerts.set_int(lt::settings_pack::alert_mask, mask | int(lt::alert_category::tracker));
        m_session.apply_settings(std::move(alerts));
    });
    m_statsTimer.setInterval(1000);
    QObject::connect(&m_statsTimer, &QTimer::timeout, [this] {
        LibraryCall("asking for statistics", [this] { m_session.post_session_stats(); });
    });
    m_statsTimer.start();
}

void CSeedCounters::Read(const lt::alert* alert)
{
    if (lt::alert_cast<lt::tracker_reply_alert>(alert)) {
        ++m_announcesOk;
    } else if (lt::alert_cast<lt::tracker_error_alert>(alert)) {
        ++m_announcesFailed;
    } else if (auto* stats = lt::alert_cast<lt::session_stats_alert>(alert)) {
        const auto values = stats->counters();
        if (m_outgoingPieceIndex >= 0 && m_outgoingPieceIndex < int(values.size()))
            m_blocksServed = values[m_outgoingPieceIndex];
    }
}
