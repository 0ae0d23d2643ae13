/*
 * Translates the library's numeric torrent state into the engine's own enumeration, behind a
 * compile-time check that the library still numbers its states as expected.
 */
#include "LibraryState.h"

#include <libtorrent/torrent_status.hpp>

namespace lt = libtorrent;

static_assert(lt::torrent_status::checking_files == 1 && lt::torrent_status::downloading_metadata == 2 &&
                  lt::torrent_status::downloading == 3 && lt::torrent_status::finished == 4 &&
                  lt::torrent_status::seeding == 5 && lt::torrent_status::checking_resume_data == 7,
              "the library's torrent states are numbered as this mapping expects");

TorrentState StateFromLibraryValue(int value)
{
    switch (value) {
    case lt::torrent_status::checking_resume_data: return TorrentState::QueuedForChecking;
    case lt::torrent_status::checking_files: return TorrentState::CheckingFiles;
    case lt::torrent_status::downloading_metadata: return TorrentState::DownloadingMetadata;
    case lt::torrent_status::downloading: return TorrentState::Downloading;
    case lt::torrent_status::finished: return TorrentState::Finished;
    case lt::torrent_status::seeding: return TorrentState::Seeding;
    // A number with no case above, such as 0 or 6, becomes Unknown, so callers never receive a
    // value outside the engine's enumeration.
    default: return TorrentState::Unknown;
    }
}
