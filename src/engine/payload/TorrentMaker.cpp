/*
 * Builds a single-file v1 torrent in memory and reads a torrent's main facts back out of its
 * bytes. Making one describes the file, hashes its content from disk, then encodes the finished
 * entry. Both directions return library errors as text in the result.
 */
#include "TorrentMaker.h"

#include "TextConvert.h"

#include <QFileInfo>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hex.hpp>
#include <libtorrent/torrent_info.hpp>

#include <iterator>
#include <vector>

namespace lt = libtorrent;

Result<QByteArray, QString> MakeTorrent(const QString& filePath, const TorrentMakeOptions& options)
{
    const QFileInfo file(filePath);
    if (!file.isFile()) return Fail(QStringLiteral("%1 is not a file").arg(filePath));
    try {
        lt::file_storage files;
        const lt::file_flags_t flags = options.executable ? lt::file_storage::flag_executable : lt::file_flags_t{};
        // Only the bare file name goes into the torrent; the hashing below is given the parent
        // folder and joins the two again.
        files.add_file(WideToNarrow(file.fileName()), file.size(), flags);
        lt::create_torrent torrent(files, options.pieceLength, lt::create_torrent::v1_only);
        for (const QString& tracker : options.trackers) torrent.add_tracker(WideToNarrow(tracker), 0);
        for (const QString& webSeed : options.webSeeds) torrent.add_url_seed(WideToNarrow(webSeed));
        if (!options.comment.isEmpty()) torrent.set_comment(WideToNarrow(options.comment).c_str());
        if (!options.createdBy.isEmpty()) torrent.set_creator(WideToNarrow(options.createdBy).c_str());

        lt::error_code ec;
        // Reads and hashes the whole file before returning, so the call takes time in proportion
        // to the file's size.
        lt::set_piece_hashes(torrent, WideToNarrow(file.absolutePath()), ec);
        if (ec) return Fail(QStringLiteral("hashing %1 failed: %2").arg(filePath, NarrowToWide(ec.message())));
        lt::entry metainfo = torrent.generate();
        // Written into the generated entry, so the caller's date replaces any the library put
        // there. Both keys lie outside the info dictionary and leave the info-hash unchanged.
        metainfo["creation date"] = lt::entry::integer_type(options.creationDate);
        metainfo["encoding"] = "UTF-8";

        std::vector<char> bytes;
        lt::bencode(std::back_inserter(bytes), metainfo);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    } catch (const std::exception& e) {
        // Library calls above that take no error code report by throwing; this turns them into the
        // same kind of failure.
        return Fail(QStringLiteral("cannot make a torrent of %1: %2").arg(filePath, NarrowToWide(e.what())));
    }
}

Result<TorrentSummary, QString> InspectTorrent(const QByteArray& torrentData)
{
    lt::error_code ec;
    const lt::span<const char> buffer(torrentData.constData(), torrentData.size());
    lt::torrent_info info(buffer, ec, lt::from_span);
    if (ec) return Fail(NarrowToWide(ec.message()));
    TorrentSummary summary;
    summary.name = NarrowToWide(info.name());
    summary.infoHashHex = NarrowToWide(lt::aux::to_hex(info.info_hashes().v1));
    summary.totalSize = info.total_size();
    summary.numFiles = info.num_files();
    summary.numPieces = info.num_pieces();
    summary.pieceLength = info.piece_length();
    for (const lt::web_seed_entry& seed : info.web_seeds()) {
        // Seeds of the other type, the older HTTP seeding protocol, are left out of the summary.
        if (seed.type == lt::web_seed_entry::url_seed) summary.webSeeds.append(NarrowToWide(seed.url));
    }
    return summary;
}
