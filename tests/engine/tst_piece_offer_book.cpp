// Which pieces a seeder shows its peers, a few at a time: the choice, and
// how it follows what the peers announce.
#include "PieceOfferBook.h"
#include "TestMain.h"

#include <QTest>

#include <algorithm>
#include <set>

namespace {
std::set<int> AsSet(const std::vector<int>& pieces) { return {pieces.begin(), pieces.end()}; }
}  // namespace

class TestPieceOfferBook : public QObject {
    Q_OBJECT
private slots:
    // Peers arriving together are shown pieces nobody else is shown, until
    // every piece is shown to someone.
    void peersArrivingTogetherAreShownDistinctPieces()
    {
        CPieceOfferBook book(16, 1);
        std::multiset<int> shown;
        for (CPieceOfferBook::PeerId peer = 1; peer <= 8; ++peer) {
            book.PeerJoined(peer);
            for (const int piece : book.NewOffers(peer, 2)) shown.insert(piece);
        }
        QCOMPARE(int(shown.size()), 16);
        QCOMPARE(int(AsSet({shown.begin(), shown.end()}).size()), 16);  // each piece once
        // A ninth peer must share: it is shown two pieces shown once each, never one twice.
        const std::vector<int> ninth = book.NewOffers(9, 2);
        QCOMPARE(int(ninth.size()), 2);
        QVERIFY(ninth[0] != ninth[1]);
        for (const int piece : ninth) QCOMPARE(book.Offers(piece), 2);
    }

    // Among pieces shown to nobody, the one the fewest peers hold comes first.
    void theRarestPieceIsShownFirst()
    {
        CPieceOfferBook book(4, 7);
        book.PeerHas(1, std::vector<bool>{true, true, false, true});
        book.PeerHas(2, std::vector<bool>{true, false, false, true});
        book.PeerHas(3, std::vector<bool>{false, true, false, true});
        // Piece 2 is held by nobody; peer 4 holds nothing.
        QCOMPARE(book.NewOffers(4, 1), std::vector<int>{2});
        // Peer 5: piece 2 is shown already, 0 and 1 are held twice, 3 three times.
        const std::vector<int> next = book.NewOffers(5, 1);
        QCOMPARE(int(next.size()), 1);
        QVERIFY(next[0] == 0 || next[0] == 1);
    }

    // A peer is never shown a piece it holds; once it announces a piece it
    // was shown, it is shown the next one; once it lacks nothing, nothing.
    void announcingAShownPieceShowsTheNext()
    {
        CPieceOfferBook book(3, 3);
        book.PeerHas(1, std::vector<bool>{true, false, false});
        const std::vector<int> first = book.NewOffers(1, 1);
        QCOMPARE(int(first.size()), 1);
        QVERIFY(first[0] != 0);
        QVERIFY(book.NewOffers(1, 1).empty());  // already shown its one piece
        book.PeerHas(1, first[0]);
        QVERIFY(!book.IsOffered(1, first[0]));
        QCOMPARE(book.Offers(first[0]), 0);
        QCOMPARE(book.Holders(first[0]), 1);
        const std::vector<int> second = book.NewOffers(1, 1);
        QCOMPARE(int(second.size()), 1);
        QCOMPARE(second[0], 3 - first[0]);  // the one left
        book.PeerHas(1, second[0]);
        QVERIFY(book.NewOffers(1, 1).empty());
    }

    // With a spread, pieces that many peers hold or are shown are left to
    // the peers to trade; without one, every piece the peer lacks is shown.
    void widelyHeldPiecesAreLeftToThePeers()
    {
        CPieceOfferBook book(3, 11);
        book.PeerHas(1, std::vector<bool>{true, true, false});
        book.PeerHas(2, std::vector<bool>{true, false, false});
        // Peer 3 lacks all three: piece 0 is held twice, 1 once, 2 by nobody.
        QCOMPARE(AsSet(book.NewOffers(3, 3, 2)), (std::set<int>{1, 2}));
        // Peer 4: piece 1 is now held once and shown once; 2 is shown once only.
        QCOMPARE(book.NewOffers(4, 3, 2), std::vector<int>{2});
        // Peer 5: every piece reaches the spread.
        QVERIFY(book.NewOffers(5, 3, 2).empty());
        QCOMPARE(AsSet(book.NewOffers(5, 3, 0)), (std::set<int>{0, 1, 2}));
    }

    // A peer that leaves takes its holdings and what it was shown with it.
    void aPeerThatLeavesIsForgotten()
    {
        CPieceOfferBook book(2, 5);
        book.PeerHasAll(1);
        const int shown = book.NewOffers(2, 1).at(0);
        QCOMPARE(book.Holders(0), 1);
        QCOMPARE(book.Offers(shown), 1);
        book.PeerLeft(1);
        book.PeerLeft(2);
        QCOMPARE(book.Holders(0), 0);
        QCOMPARE(book.Holders(1), 0);
        QCOMPARE(book.Offers(shown), 0);
        book.PeerLeft(3);  // never seen: nothing happens
    }

    // Announcements out of range or repeated leave the counts right.
    void repeatedAndOutOfRangeAnnouncementsAreHarmless()
    {
        CPieceOfferBook book(2, 9);
        book.PeerHas(1, 0);
        book.PeerHas(1, 0);
        book.PeerHas(1, 5);
        book.PeerHas(1, -1);
        QCOMPARE(book.Holders(0), 1);
        book.PeerLacks(1, 0);
        book.PeerLacks(1, 0);
        QCOMPARE(book.Holders(0), 0);
        // A bitfield shorter than the payload holds nothing beyond its end.
        book.PeerHas(2, std::vector<bool>{true});
        QCOMPARE(book.Holders(0), 1);
        QCOMPARE(book.Holders(1), 0);
    }
};

QUILLFEN_TEST_APPLESS_MAIN(TestPieceOfferBook)
#include "tst_piece_offer_book.moc"
