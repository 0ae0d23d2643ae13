#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/io_context.hpp>
#include <libtorrent/session_params.hpp>

#include <map>
#include <memory>
#include <string>

// The library's plain-file back end, with the blocks peers ask for read
// through files kept open. The plain back end opens, seeks, reads and closes
// the file for every 16 KiB block it sends: five system calls and a stdio
// buffer a block, most of a seed server's CPU (bench/server/server.sh). Here
// a block is one pread() on a descriptor opened once; everything else
// (writes, hashing, the start-up check, moves) is the plain back end's.
// Descriptors are closed when the library lets go of the files (release,
// move, rename, delete, stop, removal).
class CKeptOpenReads final : public libtorrent::disk_interface, public libtorrent::buffer_allocator_interface {
public:
    CKeptOpenReads(libtorrent::io_context& context, std::unique_ptr<libtorrent::disk_interface> plain);
    ~CKeptOpenReads() override;
    CKeptOpenReads(const CKeptOpenReads&) = delete;
    CKeptOpenReads& operator=(const CKeptOpenReads&) = delete;

    // The session's disk back end: the plain one behind kept-open reads.
    static libtorrent::disk_io_constructor_type Constructor();

    libtorrent::storage_holder new_torrent(const libtorrent::storage_params& params,
                                           const std::shared_ptr<void>& torrent) override;
    void remove_torrent(libtorrent::storage_index_t storage) override;
    void async_read(libtorrent::storage_index_t storage, const libtorrent::peer_request& request,
                    std::function<void(libtorrent::disk_buffer_holder, const libtorrent::storage_error&)> handler,
                    libtorrent::disk_job_flags_t flags) override;
    bool async_write(libtorrent::storage_index_t storage, const libtorrent::peer_request& request, const char* buffer,
                     std::shared_ptr<libtorrent::disk_observer> observer,
                     std::function<void(const libtorrent::storage_error&)> handler,
                     libtorrent::disk_job_flags_t flags) override;
    void async_hash(libtorrent::storage_index_t storage, libtorrent::piece_index_t piece,
                    libtorrent::span<libtorrent::sha256_hash> v2, libtorrent::disk_job_flags_t flags,
                    std::function<void(libtorrent::piece_index_t, const libtorrent::sha1_hash&,
                                       const libtorrent::storage_error&)> handler) override;
    void async_hash2(libtorrent::storage_index_t storage, libtorrent::piece_index_t piece, int offset,
                     libtorrent::disk_job_flags_t flags,
                     std::function<void(libtorrent::piece_index_t, const libtorrent::sha256_hash&,
                                        const libtorrent::storage_error&)> handler) override;
    void async_move_storage(libtorrent::storage_index_t storage, std::string path, libtorrent::move_flags_t flags,
                            std::function<void(libtorrent::status_t, const std::string&,
                                               const libtorrent::storage_error&)> handler) override;
    void async_release_files(libtorrent::storage_index_t storage, std::function<void()> handler) override;
    void async_check_files(libtorrent::storage_index_t storage, const libtorrent::add_torrent_params* resume,
                           libtorrent::aux::vector<std::string, libtorrent::file_index_t> links,
                           std::function<void(libtorrent::status_t, const libtorrent::storage_error&)> handler) override;
    void async_stop_torrent(libtorrent::storage_index_t storage, std::function<void()> handler) override;
    void async_rename_file(libtorrent::storage_index_t storage, libtorrent::file_index_t index, std::string name,
                           std::function<void(const std::string&, libtorrent::file_index_t,
                                              const libtorrent::storage_error&)> handler) override;
    void async_delete_files(libtorrent::storage_index_t storage, libtorrent::remove_flags_t options,
                            std::function<void(const libtorrent::storage_error&)> handler) override;
    void async_set_file_priority(
        libtorrent::storage_index_t storage,
        libtorrent::aux::vector<libtorrent::download_priority_t, libtorrent::file_index_t> priorities,
        std::function<void(const libtorrent::storage_error&,
                           libtorrent::aux::vector<libtorrent::download_priority_t, libtorrent::file_index_t>)>
            handler) override;
    void async_clear_piece(libtorrent::storage_index_t storage, libtorrent::piece_index_t piece,
                           std::function<void(libtorrent::piece_index_t)> handler) override;
    void update_stats_counters(libtorrent::counters& counters) const override;
    std::vector<libtorrent::open_file_state> get_status(libtorrent::storage_index_t storage) const override;
    void abort(bool wait) override;
    void submit_jobs() override;
    void settings_updated() override;

    void free_disk_buffer(char* buffer) override;

private:
    struct Storage {
        libtorrent::file_storage files;
        std::string savePath;
        libtorrent::storage_holder plain;  // the plain back end's own handle on the same storage
        std::map<libtorrent::file_index_t, int> descriptors;
    };

    // Reads the request into 'buffer'; sets 'error' and returns false on failure.
    bool Read(Storage& storage, const libtorrent::peer_request& request, char* buffer,
              libtorrent::storage_error& error);
    // The open descriptor of a file, opening it if needed; -1 on failure.
    int Descriptor(Storage& storage, libtorrent::file_index_t file, libtorrent::storage_error& error);
    void CloseFiles(libtorrent::storage_index_t storage);

    // A storage's files are kept open up to this many at once (then all are
    // closed and opened again as asked): one payload file, or a few.
    static constexpr std::size_t kMostOpenFiles = 32;

    libtorrent::io_context& m_context;
    std::unique_ptr<libtorrent::disk_interface> m_plain;
    std::map<libtorrent::storage_index_t, Storage> m_storages;
};
