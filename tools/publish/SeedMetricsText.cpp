/*
 * Renders one snapshot of the seeder's figures as text, family by family in a fixed order.
 * SeedMetricsText picks the figures and formats each value, while AddFamily puts them into the
 * line syntax and appends them to one growing buffer. Nothing is kept between calls, so counters
 * have to arrive as running totals.
 */
#include "SeedMetricsText.h"

#include <utility>
#include <vector>

namespace {
// One sample: its labels ("" or 'name="value"') and its value as written.
using Sample = std::pair<QByteArray, QByteArray>;

// Writes the HELP and TYPE lines once, then one line per sample. Nothing is escaped: help must not
// hold a line break, and quotes inside a label's value would have to come escaped already.
void AddFamily(QByteArray& text, const char* name, const char* type, const char* help,
               const std::vector<Sample>& samples)
{
    text += QByteArray("# HELP ") + name + ' ' + help + '\n';
    text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    for (const auto& [labels, value] : samples) {
        text += name;
        // With labels a line reads like name{result="ok"} 7, without them like name 7: no empty
        // braces.
        if (!labels.isEmpty()) text += '{' + labels + '}';
        text += ' ' + value + '\n';
    }
}

QByteArray Number(qint64 value) { return QByteArray::number(value); }
}  // namespace

QByteArray SeedMetricsText(const SeedMetrics& m)
{
    QByteArray text;
    AddFamily(text, "quillfen_seed_uploaded_bytes_total", "counter",
              "Payload bytes sent to peers since the seeder started.", {{{}, Number(m.uploadedBytes)}});
    AddFamily(text, "quillfen_seed_upload_rate_bytes_per_second", "gauge",
              "Bytes per second sent now, payload and protocol.", {{{}, Number(m.uploadRate)}});
    // tcpPeers and utpPeers count both address families, so the IPv4 share is the difference: 5
    // TCP peers with 2 on IPv6 give 3 and 2. The four samples can thus be summed without counting
    // a peer twice.
    AddFamily(text, "quillfen_seed_peers", "gauge", "Connected BitTorrent peers by transport and address family.",
              {{"transport=\"tcp\",family=\"ipv4\"", Number(m.tcpPeers - m.ipv6TcpPeers)},
               {"transport=\"tcp\",family=\"ipv6\"", Number(m.ipv6TcpPeers)},
               {"transport=\"utp\",family=\"ipv4\"", Number(m.utpPeers - m.ipv6UtpPeers)},
               {"transport=\"utp\",family=\"ipv6\"", Number(m.ipv6UtpPeers)}});
    AddFamily(text, "quillfen_seed_hole_punched_peers", "gauge",
              "Connected peers whose connection was made through a hole punch.", {{{}, Number(m.holePunchedPeers)}});
    AddFamily(text, "quillfen_seed_distributed_copies", "gauge",
              "Copies of the payload among the connected peers: holders of the rarest piece plus the share of "
              "pieces held more often.",
              {{{}, QByteArray::number(m.distributedCopies, 'f', 3)}});
    AddFamily(text, "quillfen_seed_blocks_served_total", "counter",
              "Blocks sent to peers (BitTorrent piece messages of up to 16 KiB each).", {{{}, Number(m.blocksServed)}});
    AddFamily(text, "quillfen_seed_banned_peers_total", "counter",
              "Peers banned for sending data that failed its hash check.", {{{}, Number(m.bannedPeers)}});
    AddFamily(text, "quillfen_seed_web_seeds", "gauge", "HTTP copies of the payload that the torrent still uses.",
              {{{}, Number(m.webSeeds)}});
    AddFamily(text, "quillfen_seed_announces_total", "counter", "Tracker announces by outcome.",
              {{"result=\"ok\"", Number(m.announcesOk)}, {"result=\"error\"", Number(m.announcesFailed)}});
    // Ten significant digits keep a nearly complete payload apart from a whole one: 0.9999 stays
    // 0.9999, where three digits would give 1.
    AddFamily(text, "quillfen_seed_payload_complete_ratio", "gauge",
              "Share of the payload the seeder holds and has checked, 0 to 1; below 1 it is no full seed.",
              {{{}, QByteArray::number(m.payloadComplete, 'g', 10)}});
    AddFamily(text, "quillfen_seed_upload_limit_bytes_per_second", "gauge",
              "Bytes per second the seeder may send at most (--upload-limit); 0 means no limit.",
              {{{}, Number(m.uploadLimit)}});
    return text;
}
