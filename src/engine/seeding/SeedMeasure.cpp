/*
 * Takes one snapshot of the seed's figures from the counters, the torrent's status and its list of
 * connected peers. A single pass over the peers sorts them by transport and address family and
 * counts the holders of each piece, from which the distributed copies follow. Calls on the handle
 * can throw if the torrent goes away meanwhile, so the caller has to catch.
 */
#include "SeedMeasure.h"

#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <vector>

namespace lt = libtorrent;

namespace {
// Copies of the payload among peers, from how many peers hold each piece:
// the rarest piece's holders, plus the share of pieces held more often.
double DistributedCopies(const std::vector<int>& holders)
{
    if (holders.empty()) return 0;
    const int rarest = *std::min_element(holders.begin(), holders.end());
    // Holders of 1, 2, 3 and 1 give a rarest of 1 and two of four pieces above it, so 1.5 copies.
    const auto more = std::count_if(holders.begin(), holders.end(), [rarest](int held) { return held > rarest; });
    return rarest + double(more) / double(holders.size());
}
}  // namespace

SeedMetrics MeasureSeed(const lt::torrent_handle& handle, const CSeedCounters& counters, int bannedPeers)
{
    SeedMetrics metrics;
    metrics.blocksServed = counters.BlocksServed();
    metrics.announcesOk = counters.AnnouncesOk();
    metrics.announcesFailed = counters.AnnouncesFailed();
    metrics.bannedPeers = bannedPeers;
    // The counters are filled in before this, so they are reported even without a torrent.
    if (!handle.is_valid()) return metrics;

    const lt::torrent_status status = handle.status();
    metrics.uploadedBytes = status.total_payload_upload;
    metrics.uploadRate = status.upload_rate;
    metrics.webSeeds = int(handle.url_seeds().size());

    const auto info = handle.torrent_file();
    std::vector<int> holders(info ? std::size_t(info->num_pieces()) : 0, 0);
    int seeds = 0;  // hold every piece
    std::vector<lt::peer_info> peers;
    handle.get_peer_info(peers);
    for (const lt::peer_info& peer : peers) {
        // The list also has web seeds, which are no swarm peers.
        if (peer.connection_type != lt::peer_info::standard_bittorrent) continue;
        const lt::address remote = peer.ip.address();
        // An IPv4 address written in IPv6 form counts as IPv4.
        const bool ipv6 = remote.is_v6() && !remote.to_v6().is_v4_mapped();
        if (peer.flags & lt::peer_info::utp_socket) {
            ++metrics.utpPeers;
            if (ipv6) ++metrics.ipv6UtpPeers;
        } else {
            ++metrics.tcpPeers;
            if (ipv6) ++metrics.ipv6TcpPeers;
        }
        if (peer.flags & lt::peer_info::holepunched) ++metrics.holePunchedPeers;
        // A seed would raise every piece by one, so seeds are added as whole copies at the end: 2
        // seeds and 1.5 make 3.5.
        if (peer.flags & lt::peer_info::seed) {
            ++seeds;
            continue;
        }
        // A peer's bitfield can be empty or of another length, and get_bit must stay within it.
        const std::size_t known = std::min(holders.size(), std::size_t(peer.pieces.size()));
        for (std::size_t piece = 0; piece < known; ++piece) {
            if (peer.pieces.get_bit(lt::piece_index_t(static_cast<int>(piece)))) ++holders[piece];
        }
    }
    metrics.distributedCopies = holders.empty() ? 0 : seeds + DistributedCopies(holders);
    return metrics;
}
