#pragma once

#ifndef QUILLFEN_ENGINE_INTERNAL
#error "internal to the download engine: libtorrent's types stay inside src/engine"
#endif

#include <libtorrent/alert.hpp>
#include <libtorrent/fwd.hpp>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// Hands the library's reports to the engine, a batch at a time, on the
// engine's thread: each kind of report to the one handler given for it; a
// report of an error that no handler takes is logged. What a batch brings
// about (signals, mostly) is done once the whole batch is read: a slot may
// run a nested event loop that reads the next batch, which frees this one.
class CAlertBridge {
public:
    // 'session' gives the session (made on first use).
    explicit CAlertBridge(std::function<libtorrent::session&()> session) : m_session(std::move(session)) {}

    // The one handler of the reports of kind 'Alert'.
    template <class Alert>
    void On(std::function<void(const Alert&)> handler)
    {
        const int kind = Alert::alert_type;  // a value: the library defines no storage for it
        m_handlers[kind] = [handler = std::move(handler)](const libtorrent::alert* alert) {
            handler(*libtorrent::alert_cast<Alert>(alert));
        };
    }
    // Shown every report before its handler (counters that read several kinds).
    void Watch(std::function<void(const libtorrent::alert*)> watcher) { m_watcher = std::move(watcher); }
    // Called once the handlers of a batch have run, before its outcomes.
    void OnBatchRead(std::function<void()> batchRead) { m_batchRead = std::move(batchRead); }
    // What the batch being read brings about, done once it is read.
    void After(std::function<void()> outcome) { m_afterBatch.push_back(std::move(outcome)); }

    // Reads every report the library has queued and hands each to its handler.
    void Read();

private:
    void Dispatch(const libtorrent::alert* alert);

    std::function<libtorrent::session&()> m_session;
    std::map<int, std::function<void(const libtorrent::alert*)>> m_handlers;
    std::function<void(const libtorrent::alert*)> m_watcher;
    std::function<void()> m_batchRead;
    std::vector<std::function<void()>> m_afterBatch;
};
