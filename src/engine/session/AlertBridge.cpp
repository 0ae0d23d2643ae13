#include "AlertBridge.h"

#include "EngineLog.h"
#include "LibraryCall.h"

#include <libtorrent/session.hpp>

namespace lt = libtorrent;

void CAlertBridge::Read()
{
    LibraryCall("reading the library's reports", [&] {
        std::vector<lt::alert*> alerts;
        m_session().pop_alerts(&alerts);
        for (const lt::alert* alert : alerts) Dispatch(alert);
        if (m_batchRead) m_batchRead();
    });
    // Signals go out only after the whole batch is read: a slot may run a
    // nested event loop that reads the next batch, which frees this one.
    const std::vector<std::function<void()>> outcomes = std::exchange(m_afterBatch, {});
    for (const auto& outcome : outcomes) outcome();
}

void CAlertBridge::Dispatch(const lt::alert* alert)
{
    if (m_watcher) m_watcher(alert);
    const auto handler = m_handlers.find(alert->type());
    if (handler != m_handlers.end()) return handler->second(alert);
    if (alert->category() & lt::alert_category::error) qCWarning(lcEngine) << alert->what() << alert->message().c_str();
}
