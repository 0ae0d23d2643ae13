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

QByteArray MakeTorrent(const QString& filePath, const TorrentMakeOptions& options, QString* error)
{
    const QFileInfo file(filePath);
    if (!file.isFile()) {
        if (error) *error = QStringLiteral("%1 is not a file").arg(filePath);
        return {};
    }
    try {
        lt::file_storage files;
        const lt::file_flags_t flags = options.executable ? lt::file_storage::flag_executable : lt::file_flags_t{};
        files.add_file(WideToNarrow(file.fileName()), file.size(), flags);
        lt::create_torrent torrent(files, options.pieceLength, lt::create_torrent::v1_only);
        for (const QString& tracker : options.trackers) torrent.add_tracker(WideToNarrow(tracker), 0);
        for (const QString& webSeed : options.webSeeds) torrent.add_url_seed(WideToNarrow(webSeed));
        if (!options.comment.isEmpty()) torrent.set_comment(WideToNarrow(options.comment).c_str());
        if (!options.createdBy.isEmpty()) torrent.set_creator(WideToNarrow(options.createdBy).c_str());

        lt::error_code ec;
        lt::set_piece_hashes(torrent, WideToNarrow(file.absolutePath()), ec);
        if (ec) {
            if (error) *error = QStringLiteral("hashing %1 failed: %2").arg(filePath, NarrowToWide(ec.message()));
            return {};
        }
        lt::entry metainfo = torrent.generate();
        metainfo["creation date"] = lt::entry::integer_type(options.creationDate);
        metainfo["encoding"] = "UTF-8";

        std::vector<char> bytes;
        lt::bencode(std::back_inserter(bytes), metainfo);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("cannot make a torrent of %1: %2").arg(filePath, NarrowToWide(e.what()));
        return {};
    }
}

TorrentSummary InspectTorrent(const QByteArray& torrentData)
{
    TorrentSummary summary;
    lt::error_code ec;
    const lt::span<const char> buffer(torrentData.constData(), torrentData.size());
    lt::torrent_info info(buffer, ec, lt::from_span);
    if (ec) {
        summary.error = NarrowToWide(ec.message());
        return summary;
    }
    summary.valid = true;
    summary.name = NarrowToWide(info.name());
    summary.infoHashHex = NarrowToWide(lt::aux::to_hex(info.info_hashes().v1));
    summary.totalSize = info.total_size();
    summary.numFiles = info.num_files();
    summary.numPieces = info.num_pieces();
    summary.pieceLength = info.piece_length();
    for (const lt::web_seed_entry& seed : info.web_seeds()) {
        if (seed.type == lt::web_seed_entry::url_seed) summary.webSeeds.append(NarrowToWide(seed.url));
    }
    return summary;
}
