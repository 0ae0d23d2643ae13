/*
 * Answers block reads itself, from file descriptors that stay open between requests, and passes
 * the other disk jobs on to the back end it wraps, m_plain. new_torrent enters a torrent in
 * m_storages with its file list, save path and descriptors; async_read looks it up there, reads at
 * once and posts the result to m_context. Jobs that move, rename, release or delete files, or stop
 * the torrent, first close its descriptors, so that later reads open the files afresh. No lock
 * guards m_storages, so calls and handlers must run on one thread.
 */
#include "KeptOpenReads.h"

#include <libtorrent/disk_buffer_holder.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/storage_defs.hpp>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace lt = libtorrent;

CKeptOpenReads::CKeptOpenReads(lt::io_context& context, std::unique_ptr<lt::disk_interface> plain)
    : m_context(context), m_plain(std::move(plain))
{
}

CKeptOpenReads::~CKeptOpenReads()
{
    // The descriptors are bare numbers, so torrents still registered at the end have theirs closed
    // here.
    for (auto& [index, storage] : m_storages) {
        for (const auto& [file, descriptor] : storage.descriptors) ::close(descriptor);
    }
}

lt::disk_io_constructor_type CKeptOpenReads::Constructor()
{
    // The session calls this with its own context, settings and counters; the plain back end is
    // built from the same three and belongs to the new object.
    return [](lt::io_context& context, const lt::settings_interface& settings, lt::counters& counters) {
        return std::unique_ptr<lt::disk_interface>(
            std::make_unique<CKeptOpenReads>(context, lt::posix_disk_io_constructor(context, settings, counters)));
    };
}

// Both back ends know the torrent by the index m_plain hands out, so later calls can be forwarded
// unchanged. The returned holder names this object: when the session drops it, remove_torrent runs
// here and releases m_plain's handle in turn.
lt::storage_holder CKeptOpenReads::new_torrent(const lt::storage_params& params, const std::shared_ptr<void>& torrent)
{
    lt::storage_holder plain = m_plain->new_torrent(params, torrent);
    // Taken before the holder is moved into the entry, since a moved-from holder no longer names
    // the storage.
    const lt::storage_index_t index = plain;
    // mapped_files is set when files were renamed, and then has the names used on disk. The entry
    // keeps its own copy, which later renames change.
    Storage storage{params.mapped_files ? *params.mapped_files : params.files, params.path, std::move(plain), {}};
    m_storages.insert_or_assign(index, std::move(storage));
    return lt::storage_holder(index, *this);
}

void CKeptOpenReads::remove_torrent(lt::storage_index_t storage)
{
    // Must come before the erase, which drops the descriptor numbers without closing them.
    CloseFiles(storage);
    m_storages.erase(storage);  // the plain back end's handle goes with it
}

// Fills the buffer file by file; on the first failure it returns false with 'error' set, and the
// buffer may be partly filled. A block can span files: 16384 bytes that start 10240 before the end
// of one file give slices of 10240 and 6144 bytes, and the buffer pointer moves on by each slice's
// size.
bool CKeptOpenReads::Read(Storage& storage, const lt::peer_request& request, char* buffer, lt::storage_error& error)
{
    for (const lt::file_slice& slice : storage.files.map_block(request.piece, request.start, request.length)) {
        // Pad files only align the file after them and read as zeros, so none is looked for on
        // disk.
        if (storage.files.pad_file_at(slice.file_index)) {
            std::fill_n(buffer, slice.size, char(0));
            buffer += slice.size;
            continue;
        }
        const int descriptor = Descriptor(storage, slice.file_index, error);
        if (descriptor < 0) return false;
        std::int64_t done = 0;
        while (done < slice.size) {
            // pread takes its position as an argument, so a kept descriptor needs no seek. It may
            // return less than asked: after 4096 of 16384 bytes, the next call asks for 12288 at
            // offset + 4096.
            const ssize_t got = ::pread(descriptor, buffer + done, std::size_t(slice.size - done), slice.offset + done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // A file shorter than the torrent says reads as the plain back end reports it.
                error.ec = got < 0 ? lt::error_code(errno, lt::system_category())
                                   : lt::error_code(boost::asio::error::eof, boost::asio::error::get_misc_category());
                error.file(slice.file_index);
                error.operation = lt::operation_t::file_read;
                return false;
            }
            done += got;
        }
        buffer += slice.size;
    }
    return true;
}

int CKeptOpenReads::Descriptor(Storage& storage, lt::file_index_t file, lt::storage_error& error)
{
    if (const auto found = storage.descriptors.find(file); found != storage.descriptors.end()) return found->second;
    // At the limit all of this torrent's descriptors are closed, not just one. Read finishes a
    // slice before it asks for the next descriptor, so none is closed while still being read.
    if (storage.descriptors.size() >= kMostOpenFiles) {
        for (const auto& [other, descriptor] : storage.descriptors) ::close(descriptor);
        storage.descriptors.clear();
    }
    const std::string path = storage.files.file_path(file, storage.savePath);
    // Opened without O_CREAT, so a missing file is reported as an error and not created; O_CLOEXEC
    // keeps the descriptor out of programs started later.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error.ec = lt::error_code(errno, lt::system_category());
        error.file(file);
        error.operation = lt::operation_t::file_open;
        return -1;
    }
    storage.descriptors.emplace(file, descriptor);
    return descriptor;
}

void CKeptOpenReads::CloseFiles(lt::storage_index_t storage)
{
    const auto found = m_storages.find(storage);
    if (found == m_storages.end()) return;
    for (const auto& [file, descriptor] : found->second.descriptors) ::close(descriptor);
    found->second.descriptors.clear();
}

void CKeptOpenReads::async_read(lt::storage_index_t storage, const lt::peer_request& request,
                                std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler,
                                lt::disk_job_flags_t flags)
{
    const auto found = m_storages.find(storage);
    if (found == m_storages.end()) {
        m_plain->async_read(storage, request, std::move(handler), flags);
        return;
    }
    // The buffer is owned until the handler runs (a session that ends first drops it).
    std::unique_ptr<char[]> buffer(new char[std::size_t(request.length)]);  // not zeroed: read over at once
    lt::storage_error error;
    // The read is over before async_read returns; only the handler waits in m_context, so it does
    // not run inside the caller's own call.
    if (!Read(found->second, request, buffer.get(), error)) {
        boost::asio::post(m_context, [handler = std::move(handler), error] { handler(lt::disk_buffer_holder(), error); });
        return;
    }
    // Mutable because release() hands the buffer to the holder, which gives it back through this
    // object's free_disk_buffer. This object must therefore outlive both the posted handler and
    // the buffer.
    boost::asio::post(m_context, [this, handler = std::move(handler), buffer = std::move(buffer),
                                  length = request.length]() mutable {
        handler(lt::disk_buffer_holder(*this, buffer.release(), length), lt::storage_error());
    });
}

// Has to match the new char[] in async_read.
void CKeptOpenReads::free_disk_buffer(char* buffer) { delete[] buffer; }

bool CKeptOpenReads::async_write(lt::storage_index_t storage, const lt::peer_request& request, const char* buffer,
                                 std::shared_ptr<lt::disk_observer> observer,
                                 std::function<void(const lt::storage_error&)> handler, lt::disk_job_flags_t flags)
{
    return m_plain->async_write(storage, request, buffer, std::move(observer), std::move(handler), flags);
}

void CKeptOpenReads::async_hash(
    lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)> handler)
{
    m_plain->async_hash(storage, piece, v2, flags, std::move(handler));
}

void CKeptOpenReads::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)> handler)
{
    m_plain->async_hash2(storage, piece, offset, flags, std::move(handler));
}

void CKeptOpenReads::async_move_storage(
    lt::storage_index_t storage, std::string path, lt::move_flags_t flags,
    std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler)
{
    // A descriptor left open would go on reading the old copy after a move to another file system.
    CloseFiles(storage);
    m_plain->async_move_storage(storage, path, flags,
                                [this, storage, handler = std::move(handler)](lt::status_t status, const std::string& to,
                                                                             const lt::storage_error& error) {
                                    // Looked up again, as the torrent may have been removed before
                                    // the handler runs. The path changes only on success;
                                    // otherwise files are still sought in the old folder.
                                    const auto found = m_storages.find(storage);
                                    if (found != m_storages.end() && !error) found->second.savePath = to;
                                    handler(status, to, error);
                                });
}

void CKeptOpenReads::async_release_files(lt::storage_index_t storage, std::function<void()> handler)
{
    CloseFiles(storage);
    m_plain->async_release_files(storage, std::move(handler));
}

void CKeptOpenReads::async_check_files(lt::storage_index_t storage, const lt::add_torrent_params* resume,
                                       lt::aux::vector<std::string, lt::file_index_t> links,
                                       std::function<void(lt::status_t, const lt::storage_error&)> handler)
{
    m_plain->async_check_files(storage, resume, std::move(links), std::move(handler));
}

void CKeptOpenReads::async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler)
{
    CloseFiles(storage);
    m_plain->async_stop_torrent(storage, std::move(handler));
}

void CKeptOpenReads::async_rename_file(
    lt::storage_index_t storage, lt::file_index_t index, std::string name,
    std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)> handler)
{
    CloseFiles(storage);
    m_plain->async_rename_file(storage, index, name,
                               [this, storage, handler = std::move(handler)](
                                   const std::string& to, lt::file_index_t file, const lt::storage_error& error) {
                                   const auto found = m_storages.find(storage);
                                   // Descriptor builds its paths from this list, so it has to
                                   // follow the rename.
                                   if (found != m_storages.end() && !error) found->second.files.rename_file(file, to);
                                   handler(to, file, error);
                               });
}

void CKeptOpenReads::async_delete_files(lt::storage_index_t storage, lt::remove_flags_t options,
                                        std::function<void(const lt::storage_error&)> handler)
{
    // The system frees a deleted file's space only once its last descriptor is closed.
    CloseFiles(storage);
    m_plain->async_delete_files(storage, options, std::move(handler));
}

void CKeptOpenReads::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities,
    std::function<void(const lt::storage_error&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)> handler)
{
    m_plain->async_set_file_priority(storage, std::move(priorities), std::move(handler));
}

void CKeptOpenReads::async_clear_piece(lt::storage_index_t storage, lt::piece_index_t piece,
                                       std::function<void(lt::piece_index_t)> handler)
{
    m_plain->async_clear_piece(storage, piece, std::move(handler));
}

void CKeptOpenReads::update_stats_counters(lt::counters& counters) const { m_plain->update_stats_counters(counters); }

std::vector<lt::open_file_state> CKeptOpenReads::get_status(lt::storage_index_t storage) const
{
    // Tells of the plain back end's files only; descriptors kept here are not listed.
    return m_plain->get_status(storage);
}

void CKeptOpenReads::abort(bool wait) { m_plain->abort(wait); }

void CKeptOpenReads::submit_jobs() { m_plain->submit_jobs(); }

void CKeptOpenReads::settings_updated() { m_plain->settings_updated(); }
