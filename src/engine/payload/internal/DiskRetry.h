#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <QTimer>

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <chrono>
#include <optional>

// Takes a download that stopped on a disk error up again 'interval' after
// the stop was first seen, and every 'interval' from then while the error
// lasts (it looks once a second): the space may have been freed or the permission
// given meanwhile. A download stops so in one of two ways: paused with an
// error code (a file that cannot be opened or read), or, after a failed
// write (full disk, no permission), left running in upload mode, where it
// serves what it has and downloads nothing more.
class CDiskRetry {
public:
    explicit CDiskRetry(std::chrono::seconds interval);

    // Watches the download of 'handle' from now on.
    void Watch(const libtorrent::torrent_handle& handle);

    // Whether 'status' is that of a download stopped on an error, and
    // whether it was stopped by a failed write.
    static bool Stopped(const libtorrent::torrent_status& status);
    static bool StoppedByWrite(const libtorrent::torrent_status& status);

private:
    void Look();

    const std::chrono::seconds m_interval;
    QTimer m_timer;
    libtorrent::torrent_handle m_handle;
    std::optional<std::chrono::steady_clock::time_point> m_nextRetry;  // while stopped
};
