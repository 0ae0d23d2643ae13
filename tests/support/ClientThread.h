#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

// A blocking client on a thread of its own, for tests whose server side runs
// in the test's event loop. A standard thread, joined, so that the thread
// checker sees everything it did as done before the test goes on
// (QThread::wait() synchronises inside Qt, where the checker cannot see it).
class ClientThread {
public:
    explicit ClientThread(std::function<void()> body) : m_thread(std::move(body)) {}
    ~ClientThread() { wait(); }
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    void wait()
    {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

inline std::unique_ptr<ClientThread> StartThread(std::function<void()> body)
{
    return std::make_unique<ClientThread>(std::move(body));
}

// Runs 'client' on its own thread while the test's event loop serves, and
// fails the test when it has not finished within 'timeoutMs'.
void RunClient(const std::function<void()>& client, int timeoutMs = 60000);

// Connects to the local socket at 'path', writes 'bytes' as they are and hangs up.
void SendRaw(const QString& path, const QByteArray& bytes);
