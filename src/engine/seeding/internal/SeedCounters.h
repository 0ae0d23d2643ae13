#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <QTimer>
#include <QtGlobal>

#include <libtorrent/fwd.hpp>

// The counters of a seed server that only the library's reports carry: the
// tracker announces by outcome and the blocks sent. Made on the engine's
// thread, which then hands it every report it reads.
class CSeedCounters {
public:
    // Asks 'session' (which outlives this object) for tracker reports and
    // for its statistics once a second.
    explicit CSeedCounters(libtorrent::session& session);
    CSeedCounters(const CSeedCounters&) = delete;
    CSeedCounters& operator=(const CSeedCounters&) = delete;

    void Read(const libtorrent::alert* alert);

    qint64 AnnouncesOk() const { return m_announcesOk; }
    qint64 AnnouncesFailed() const { return m_announcesFailed; }
    qint64 BlocksServed() const { return m_blocksServed; }

private:
    libtorrent::session& m_session;
    QTimer m_statsTimer;
    int m_outgoingPieceIndex = -1;
    qint64 m_announcesOk = 0;
    qint64 m_announcesFailed = 0;
    qint64 m_blocksServed = 0;
};
