#include "SeedOffers.h"

#include "PieceOfferBook.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bitfield.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <random>
#include <vector>

namespace lt = libtorrent;

namespace {
// A piece that this many peers hold or are shown is left to the peers to
// trade: the seeder shows it no more (but to a peer that trades with nobody
// or is stuck). In the flash crowd (bench/crowd/crowd.sh, 8 and 16 players,
// two pieces shown at a time) 2 took the seeder from 1.55-1.95 payloads sent
// to 1.30-1.55 at the same time to the last player; 3 sent 1.32-1.67; 1
// sent 1.06-1.29 but the last of 8 players came 0.5-1 s later.
constexpr int kLeftToPeersAt = 2;
// A peer that announced this many pieces it was shown, and none other, is
// taken to trade with nobody. In a crowd, a player has pieces from the
// others long before its fourth from the seeder.
constexpr int kIsolatedAfter = 4;
// Pieces shown at once to a peer that trades with nobody: enough that its
// requests never wait for the next piece to be shown, as from a seed.
constexpr int kIsolatedOffers = 8;

// The messages this side writes itself: "have" (BEP 3), "reject request"
// (BEP 6) and an extension message with one piece index (BEP 10): the
// length, the kind, then big-endian integers.
constexpr char kHave = 4;
constexpr char kRejectRequest = 16;
constexpr char kExtended = 20;

void AppendInt(std::vector<char>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xff));
}

void AppendHave(std::vector<char>& out, int piece)
{
    AppendInt(out, 5);
    out.push_back(kHave);
    AppendInt(out, std::uint32_t(piece));
}

void AppendReject(std::vector<char>& out, const lt::peer_request& request)
{
    AppendInt(out, 13);
    out.push_back(kRejectRequest);
    AppendInt(out, std::uint32_t(static_cast<int>(request.piece)));
    AppendInt(out, std::uint32_t(request.start));
    AppendInt(out, std::uint32_t(request.length));
}

void AppendDontHave(std::vector<char>& out, int extensionId, int piece)
{
    AppendInt(out, 6);
    out.push_back(kExtended);
    out.push_back(char(extensionId));
    AppendInt(out, std::uint32_t(piece));
}

class PeerOffers;

class TorrentOffers final : public lt::torrent_plugin, public std::enable_shared_from_this<TorrentOffers> {
public:
    TorrentOffers(lt::torrent_handle handle, int offersPerPeer) : m_handle(std::move(handle)), m_offersPerPeer(offersPerPeer) {}

    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override;

    void on_state(lt::torrent_status::state_t state) override
    {
        m_complete = state == lt::torrent_status::seeding;
        if (!m_complete || m_book) return;
        const std::shared_ptr<const lt::torrent_info> info = m_handle.torrent_file();
        if (!info) return;
        m_book = std::make_unique<CPieceOfferBook>(info->num_pieces(), std::random_device()());
    }

    void Joined(PeerOffers* peer) { m_peers.push_back(peer); }
    void Left(PeerOffers* peer);
    // How many pieces 'peer' may be shown at once. A peer that holds
    // nothing yet is shown one, so that its first piece comes in whole as
    // soon as it can. The others wait for more while a peer this side serves
    // still holds nothing: the seeder's upload goes to first pieces first,
    // and every peer has something to trade as soon as possible.
    int Quota(const PeerOffers& peer) const;
    // A peer announced its first piece: whether others still wait for
    // theirs is counted again, and every peer is shown what it may be now.
    void FirstPieceArrived();
    // Once a second (the peers' own ticks follow): whether a peer this side
    // serves waits for its first piece. Counted here rather than for every
    // peer's every announcement, which would cost the square of the peers.
    void tick() override { CountStarving(); }

    // The book while the torrent is complete, else none: a torrent that is
    // not shows nothing it lacks.
    CPieceOfferBook* Book() const { return m_complete ? m_book.get() : nullptr; }
    // The book for what peers announce, complete or not.
    CPieceOfferBook* Records() const { return m_book.get(); }

private:
    lt::torrent_handle m_handle;
    int m_offersPerPeer;
    bool m_complete = false;
    std::unique_ptr<CPieceOfferBook> m_book;
    CPieceOfferBook::PeerId m_lastPeer = 0;
    std::vector<PeerOffers*> m_peers;
    bool m_someoneStarves = false;

    void CountStarving();
};

class PeerOffers final : public lt::peer_plugin {
public:
    PeerOffers(std::shared_ptr<TorrentOffers> torrent, lt::peer_connection_handle peer, CPieceOfferBook::PeerId id)
        : m_torrent(std::move(torrent)), m_peer(std::move(peer)), m_id(id)
    {
        if (CPieceOfferBook* records = m_torrent->Records()) records->PeerJoined(m_id);
        m_torrent->Joined(this);
    }
    ~PeerOffers() override
    {
        if (CPieceOfferBook* records = m_torrent->Records()) records->PeerLeft(m_id);
        m_torrent->Left(this);
    }

    PeerOffers(const PeerOffers&) = delete;
    PeerOffers& operator=(const PeerOffers&) = delete;

    CPieceOfferBook::PeerId Id() const { return m_id; }
    // Shown pieces, served by this side, and still holding nothing.
    bool Starving(const CPieceOfferBook& book) const
    {
        return m_dontHaveId && Connected() && !m_peer.is_choked() && m_peer.is_peer_interested() &&
               book.HoldsNothing(m_id);
    }

    // A peer that got several pieces from this side and none from anyone
    // else trades with nobody (the other players are out of its reach, or
    // there are none): it is shown what it lacks, several pieces at a time,
    // however widely held, as from a seed.
    bool Isolated() const { return m_gotShown >= kIsolatedAfter && m_gotElsewhere == 0; }

    // Shows the peer what it may be shown now: up to its quota, pieces
    // that fewer than kLeftToPeersAt peers hold or are shown. A peer with
    // nothing shown that has announced no piece for two ticks is shown what
    // it lacks however widely held: it may reach no other peer (behind a
    // carrier's NAT, say).
    void ShowMore()
    {
        CPieceOfferBook* book = m_torrent->Book();
        if (!book || !m_dontHaveId) return;
        const bool stuck = book->Shown(m_id) == 0 && m_ticksWithoutProgress >= 2;
        std::vector<char> messages;
        for (const int piece : book->NewOffers(m_id, m_torrent->Quota(*this), stuck || Isolated() ? 0 : kLeftToPeersAt))
            AppendHave(messages, piece);
        Send(messages);
    }

    // A peer told that this side only uploads drops the connection as soon
    // as it wants nothing it is shown, before the next piece is shown; the
    // library's super-seeding keeps quiet about it for the same reason.
    void add_handshake(lt::entry& handshake) override
    {
        if (m_torrent->Book() && handshake.type() == lt::entry::dictionary_t) handshake.dict().erase("upload_only");
    }

    // Whether the peer speaks the fast extension (BEP 6), which has the
    // "reject request" message.
    bool on_handshake(lt::span<const char> reserved) override
    {
        m_fast = reserved.size() >= 8 && (reserved[7] & 0x04);
        return true;
    }

    bool on_extension_handshake(const lt::bdecode_node& handshake) override
    {
        const std::int64_t dontHave = handshake.dict_find_dict("m").dict_find_int_value("lt_donthave", 0);
        CPieceOfferBook* book = m_torrent->Book();
        if (book && m_fast && dontHave > 0 && dontHave < 256 && !m_dontHaveId) Start(*book, int(dontHave));
        return true;  // the plugin stays whatever the peer supports
    }

    // The peer saw the whole payload announced before the pieces were
    // withdrawn, and asks at once for blocks of pieces it picked itself:
    // they are refused, so that the seeder's upload goes to the pieces it
    // shows. The refusal reaches the peer after the withdrawals.
    bool on_request(const lt::peer_request& request) override
    {
        const CPieceOfferBook* book = m_torrent->Book();
        if (!book || !m_dontHaveId || book->IsOffered(m_id, static_cast<int>(request.piece))) return false;
        std::vector<char> message;
        AppendReject(message, request);
        Send(message);
        return true;
    }

    bool on_have(lt::piece_index_t piece) override
    {
        CPieceOfferBook* records = m_torrent->Records();
        if (!records) return false;
        const bool first = records->HoldsNothing(m_id);
        ++(records->IsOffered(m_id, static_cast<int>(piece)) ? m_gotShown : m_gotElsewhere);
        records->PeerHas(m_id, static_cast<int>(piece));
        m_ticksWithoutProgress = 0;
        if (first) {
            m_torrent->FirstPieceArrived();
        } else {
            ShowMore();
        }
        return false;
    }
    bool on_dont_have(lt::piece_index_t piece) override
    {
        if (CPieceOfferBook* records = m_torrent->Records()) records->PeerLacks(m_id, static_cast<int>(piece));
        return false;
    }
    bool on_bitfield(const lt::bitfield& pieces) override
    {
        if (CPieceOfferBook* records = m_torrent->Records()) {
            std::vector<bool> has(std::size_t(pieces.size()));
            for (int piece = 0; piece < pieces.size(); ++piece) has[std::size_t(piece)] = pieces.get_bit(piece);
            records->PeerHas(m_id, has);
        }
        ShowMore();
        return false;
    }
    bool on_have_all() override
    {
        if (CPieceOfferBook* records = m_torrent->Records()) records->PeerHasAll(m_id);
        return false;
    }
    // Once a second: peers that waited for a first piece elsewhere, or
    // that are stuck, are shown more.
    void tick() override
    {
        ++m_ticksWithoutProgress;
        ShowMore();
    }

private:
    // The first pieces shown, and every other one withdrawn.
    void Start(CPieceOfferBook& book, int dontHaveId)
    {
        m_dontHaveId = dontHaveId;
        book.NewOffers(m_id, m_torrent->Quota(*this));
        std::vector<char> messages;
        for (int piece = 0; piece < book.Pieces(); ++piece) {
            if (!book.IsOffered(m_id, piece)) AppendDontHave(messages, m_dontHaveId, piece);
        }
        Send(messages);
    }

    // Whether the library's connection still exists (a plugin may outlive it briefly).
    bool Connected() const { return m_peer.native_handle() != nullptr; }

    void Send(const std::vector<char>& messages)
    {
        if (messages.empty() || !Connected() || m_peer.is_disconnecting()) return;
        m_peer.send_buffer(messages.data(), int(messages.size()));
    }

    std::shared_ptr<TorrentOffers> m_torrent;
    lt::peer_connection_handle m_peer;
    CPieceOfferBook::PeerId m_id;
    bool m_fast = false;
    int m_ticksWithoutProgress = 0;
    int m_gotShown = 0;      // pieces announced that this side showed
    int m_gotElsewhere = 0;  // pieces announced that it did not
    int m_dontHaveId = 0;  // the peer's number for "lt_donthave"; 0 until shown pieces
};

void TorrentOffers::Left(PeerOffers* peer)
{
    // Peers that waited for it are shown more at their next tick: nothing is
    // sent while a connection goes.
    std::erase(m_peers, peer);
}

int TorrentOffers::Quota(const PeerOffers& peer) const
{
    if (!m_book) return 0;
    if (peer.Isolated()) return kIsolatedOffers;
    if (m_book->HoldsNothing(peer.Id())) return 1;
    return m_someoneStarves ? 0 : m_offersPerPeer;
}

void TorrentOffers::CountStarving()
{
    m_someoneStarves = m_book && std::any_of(m_peers.begin(), m_peers.end(),
                                             [this](const PeerOffers* peer) { return peer->Starving(*m_book); });
}

void TorrentOffers::FirstPieceArrived()
{
    CountStarving();
    for (PeerOffers* peer : m_peers) peer->ShowMore();
}

std::shared_ptr<lt::peer_plugin> TorrentOffers::new_connection(const lt::peer_connection_handle& peer)
{
    return std::make_shared<PeerOffers>(shared_from_this(), peer, ++m_lastPeer);
}
}  // namespace

std::shared_ptr<lt::torrent_plugin> CSeedOffers::new_torrent(const lt::torrent_handle& handle, lt::client_data_t)
{
    return std::make_shared<TorrentOffers>(handle, m_offersPerPeer);
}
