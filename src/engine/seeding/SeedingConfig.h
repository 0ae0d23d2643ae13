#pragma once

// What a seed server's session takes on beyond the session settings
// (SessionConfig), as plain data.
struct SeedingConfig {
    // Blocks sent to peers are read through payload files kept open
    // (internal/KeptOpenReads.h) instead of the plain back end's open, seek,
    // read and close for every 16 KiB block: a seed server's CPU per GiB sent.
    // POSIX systems only; on Windows the plain back end reads every block.
    bool keepFilesOpenForReads = false;

    // A complete torrent shows each peer that understands "lt_donthave" only
    // this many pieces at a time, those the fewest peers hold or are shown,
    // and the next one each time the peer announces one of them
    // (internal/SeedOffers.h): a seed server's copies of each piece in a
    // crowd. 0 shows every peer the whole payload.
    int seedOffersPerPeer = 0;
};
