/*
 * Carries a stop signal out of the handler and into the event loop through a pipe. The constructor
 * publishes the write end in g_writeEnd before it installs the handlers. A signal then writes a
 * byte, which wakes the notifier, and Drain emits stopRequested.
 */
#include "StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> g_writeEnd{-1};
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

extern "C" void WriteStopByte(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const ssize_t written = write(fd, &byte, 1);  // a full pipe already holds a stop
        (void)written;
    }
    errno = savedErrno;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}
}  // namespace

CStopSignals::CStopSignals(QObject* parent) : QObject(parent)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_writeEnd.store(m_writeEnd);
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CStopSignals::Drain);
    SetHandler(WriteStopByte);
}

CStopSignals::~CStopSignals()
{
    // Default actions come back first, so that no later signal runs the handler on a descriptor
    // being closed.
    SetHandler(SIG_DFL);
    g_writeEnd.store(-1);
    m_notifier.reset();
    if (m_readEnd >= 0) close(m_readEnd);
    if (m_writeEnd >= 0) close(m_writeEnd);
}

void CStopSignals::Drain()
{
    char bytes[16];
    // The read end does not block, so the loop ends once the pipe is empty; signals that pile up
    // before it runs give one stopRequested.
    while (read(m_readEnd, bytes, sizeof bytes) > 0) {
    }
    emit stopRequested();
}
