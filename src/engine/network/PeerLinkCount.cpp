/*
 * Adds up payload by kind of connection from repeated snapshots of the peers. Update() folds each
 * snapshot into m_seen and Tally() sums what is there. Entries stay after their connection closes,
 * so its last seen bytes still count.
 */
#include "PeerLinkCount.h"

#include <string>

namespace lt = libtorrent;

namespace {
// The values index the array in Tally(), so both must keep the same order.
enum Kind { TcpOutgoing, TcpIncoming, UtpOutgoing, UtpIncoming };

Kind KindOf(const lt::peer_info& peer)
{
    const bool utp = bool(peer.flags & lt::peer_info::utp_socket);
    const bool outgoing = bool(peer.flags & lt::peer_info::local_connection);
    if (utp) return outgoing ? UtpOutgoing : UtpIncoming;
    return outgoing ? TcpOutgoing : TcpIncoming;
}

void Add(PeerLinkTally::Kind* into, qint64 received, qint64 sent)
{
    ++into->links;
    into->received += received;
    into->sent += sent;
}
}  // namespace

void CPeerLinkCount::Update(const std::vector<lt::peer_info>& peers)
{
    for (const lt::peer_info& peer : peers) {
        const Kind kind = KindOf(peer);
        // The kind is part of the key: a peer that goes from TCP to uTP at the same address and
        // port counts as two links.
        Seen& seen = m_seen[peer.ip.address().to_string() + ':' + std::to_string(peer.ip.port()) + '/' + std::to_string(int(kind))];
        seen.kind = kind;
        seen.holepunched = seen.holepunched || bool(peer.flags & lt::peer_info::holepunched);
        // A new connection to the same peer starts its counters again.
        if (peer.total_download < seen.received || peer.total_upload < seen.sent) {
            // Either counter falling banks both. With 500 received before and 120 now, 500 is
            // banked and Tally() gives 620.
            seen.receivedBefore += seen.received;
            seen.sentBefore += seen.sent;
        }
        seen.received = peer.total_download;
        seen.sent = peer.total_upload;
    }
}

PeerLinkTally CPeerLinkCount::Tally() const
{
    PeerLinkTally tally;
    for (const auto& [key, seen] : m_seen) {
        const qint64 received = seen.receivedBefore + seen.received;
        const qint64 sent = seen.sentBefore + seen.sent;
        PeerLinkTally::Kind* kinds[] = {&tally.tcpOutgoing, &tally.tcpIncoming, &tally.utpOutgoing, &tally.utpIncoming};
        Add(kinds[seen.kind], received, sent);
        if (seen.holepunched) Add(&tally.holepunched, received, sent);
    }
    return tally;
}
