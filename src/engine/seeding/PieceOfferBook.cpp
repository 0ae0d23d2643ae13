/*
 * Chooses pieces for each peer from two counts per piece: how many peers hold it (m_held) and how
 * many are shown it without holding it (m_offered). The counts are sums over the entries in
 * m_peers, so each change to an entry changes the matching count in the same method. Announcements
 * update the entries, and NewOffers then fills a peer's list by calling Choose until the quota is
 * met.
 */
#include "PieceOfferBook.h"

#include <algorithm>
#include <limits>

// A negative piece count gives an empty book, in which every piece number is out of range.
CPieceOfferBook::CPieceOfferBook(int pieces, std::uint32_t randomSeed)
    : m_held(std::size_t(std::max(pieces, 0)), 0),
      m_offered(std::size_t(std::max(pieces, 0)), 0),
      m_random(randomSeed)
{
}

CPieceOfferBook::Peer& CPieceOfferBook::Find(PeerId peer)
{
    auto found = m_peers.find(peer);
    if (found == m_peers.end()) found = m_peers.emplace(peer, Peer{std::vector<bool>(m_held.size(), false), {}}).first;
    return found->second;
}

void CPieceOfferBook::PeerJoined(PeerId peer) { Find(peer); }

void CPieceOfferBook::PeerHasAll(PeerId peer)
{
    PeerHas(peer, std::vector<bool>(m_held.size(), true));
}

// Replaces all that was known of the peer's pieces. A list that is too short counts as lacking the
// rest, and extra entries are ignored.
void CPieceOfferBook::PeerHas(PeerId peer, const std::vector<bool>& pieces)
{
    for (int piece = 0; piece < Pieces(); ++piece) {
        const bool has = std::size_t(piece) < pieces.size() && pieces[std::size_t(piece)];
        if (has) {
            PeerHas(peer, piece);
        } else {
            PeerLacks(peer, piece);
        }
    }
}

void CPieceOfferBook::PeerHas(PeerId peer, int piece)
{
    if (piece < 0 || piece >= Pieces()) return;
    Peer& entry = Find(peer);
    // An offer that is fulfilled moves from one count to the other: a piece with 1 offer and 2
    // holders then has 0 and 3, so its sum against 'spread' stays 3.
    Withdraw(entry, piece);
    if (entry.has[std::size_t(piece)]) return;
    entry.has[std::size_t(piece)] = true;
    ++entry.held;
    ++m_held[std::size_t(piece)];
}

void CPieceOfferBook::PeerLacks(PeerId peer, int piece)
{
    if (piece < 0 || piece >= Pieces()) return;
    Peer& entry = Find(peer);
    if (!entry.has[std::size_t(piece)]) return;
    entry.has[std::size_t(piece)] = false;
    --entry.held;
    --m_held[std::size_t(piece)];
}

void CPieceOfferBook::PeerLeft(PeerId peer)
{
    const auto found = m_peers.find(peer);
    if (found == m_peers.end()) return;
    // Both counts are taken back while the entry still exists; otherwise the pieces would look
    // more widespread than they are.
    for (const int piece : found->second.offered) --m_offered[std::size_t(piece)];
    for (int piece = 0; piece < Pieces(); ++piece) {
        if (found->second.has[std::size_t(piece)]) --m_held[std::size_t(piece)];
    }
    m_peers.erase(found);
}

void CPieceOfferBook::Withdraw(Peer& peer, int piece)
{
    const auto offered = std::find(peer.offered.begin(), peer.offered.end(), piece);
    if (offered == peer.offered.end()) return;
    peer.offered.erase(offered);
    --m_offered[std::size_t(piece)];
}

std::vector<int> CPieceOfferBook::NewOffers(PeerId peer, int quota, int spread)
{
    Peer& entry = Find(peer);
    std::vector<int> chosen;
    while (int(entry.offered.size()) < quota) {
        const int piece = Choose(entry, spread);
        if (piece < 0) break;
        // Recorded before the next round, so that Choose passes over this piece. With a quota of 3
        // and 1 piece already shown, two are added and only those two returned.
        entry.offered.push_back(piece);
        ++m_offered[std::size_t(piece)];
        chosen.push_back(piece);
    }
    return chosen;
}

bool CPieceOfferBook::HoldsNothing(PeerId peer) const
{
    const auto found = m_peers.find(peer);
    return found == m_peers.end() || found->second.held == 0;
}

bool CPieceOfferBook::IsOffered(PeerId peer, int piece) const
{
    const auto found = m_peers.find(peer);
    if (found == m_peers.end()) return false;
    const std::vector<int>& offered = found->second.offered;
    return std::find(offered.begin(), offered.end(), piece) != offered.end();
}

int CPieceOfferBook::Shown(PeerId peer) const
{
    const auto found = m_peers.find(peer);
    return found == m_peers.end() ? 0 : int(found->second.offered.size());
}

int CPieceOfferBook::Choose(const Peer& peer, int spread)
{
    std::pair<int, int> best{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    int chosen = -1;
    int ties = 0;
    for (int piece = 0; piece < Pieces(); ++piece) {
        if (peer.has[std::size_t(piece)]) continue;
        if (std::find(peer.offered.begin(), peer.offered.end(), piece) != peer.offered.end()) continue;
        // Pairs compare by offers first, then holders: (0, 5) beats (1, 0). The peer itself is in
        // neither number, as its own pieces were skipped above.
        const std::pair<int, int> rank{m_offered[std::size_t(piece)], m_held[std::size_t(piece)]};
        if (spread > 0 && rank.first + rank.second >= spread) continue;
        if (rank > best) continue;
        if (rank < best) {
            best = rank;
            chosen = piece;
            ties = 1;
            continue;
        }
        // Among equals each is kept with the same chance (reservoir sampling).
        ++ties;
        // The third of three equals replaces the choice with chance 1/3; the first stays with 1/2
        // times 2/3, also 1/3.
        if (std::uniform_int_distribution<int>(0, ties - 1)(m_random) == 0) chosen = piece;
    }
    return chosen;
}
