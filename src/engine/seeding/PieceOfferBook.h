#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <vector>

// Which pieces a seeder shows each of its peers, a few at a time.
//
// A seeder that shows every peer the whole payload lets each one fetch what
// it picks, and peers that start together pick alike: the seeder sends the
// same pieces to several of them while others are still missing, and its
// peers hold copies of one another's pieces with little to trade. Here each
// peer is shown only a few pieces, those the fewest other peers have been
// shown or hold; when the peer announces one of them, it is shown the next.
// The peers then trade among themselves what the seeder sent about once.
//
// Plain bookkeeping, no network: the session's plugin (internal/SeedOffers.h)
// feeds it what the peers announce and sends what it chooses.
class CPieceOfferBook {
public:
    using PeerId = std::uint64_t;

    CPieceOfferBook(int pieces, std::uint32_t randomSeed);

    int Pieces() const { return int(m_held.size()); }

    // What a peer announces: nothing yet, everything, its bitfield, one
    // more piece, one piece fewer. An unknown peer is added holding nothing.
    void PeerJoined(PeerId peer);
    void PeerHasAll(PeerId peer);
    void PeerHas(PeerId peer, const std::vector<bool>& pieces);
    void PeerHas(PeerId peer, int piece);
    void PeerLacks(PeerId peer, int piece);
    void PeerLeft(PeerId peer);

    // Pieces to show the peer now, so that it is shown 'quota' pieces it
    // lacks (fewer once it lacks fewer); each is counted as shown. With a
    // 'spread' above 0, only pieces fewer than 'spread' peers hold or are
    // shown: the others are left to the peers to trade.
    std::vector<int> NewOffers(PeerId peer, int quota, int spread = 0);
    // How many pieces the peer is shown and does not hold yet.
    int Shown(PeerId peer) const;
    // Whether the peer holds no piece at all.
    bool HoldsNothing(PeerId peer) const;

    bool IsOffered(PeerId peer, int piece) const;
    // How many peers hold the piece, and how many are shown it without holding it.
    int Holders(int piece) const { return m_held.at(std::size_t(piece)); }
    int Offers(int piece) const { return m_offered.at(std::size_t(piece)); }

private:
    struct Peer {
        std::vector<bool> has;
        std::vector<int> offered;  // shown and not yet held
        int held = 0;
    };

    Peer& Find(PeerId peer);
    void Withdraw(Peer& peer, int piece);
    // The piece the peer lacks and is not shown yet that the fewest peers
    // are shown, then the fewest hold (ties at random); -1 when none.
    int Choose(const Peer& peer, int spread);

    std::vector<int> m_held;
    std::vector<int> m_offered;
    std::map<PeerId, Peer> m_peers;
    std::mt19937 m_random;
};
