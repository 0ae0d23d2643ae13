#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real web server for tests: nginx (Debian's nginx-light) in the
// foreground, one process, with its configuration, logs and documents in a
// private temporary folder. Each site is a folder of documents served on its
// own loopback address, all on one port chosen free at start.
class CNginxServer {
public:
    struct Site {
        QHostAddress address;  // 127.0.0.x
        QString folder;        // the documents; a path under Root()
        // Extra configuration lines inside the site's server block.
        QString extra;
    };

    CNginxServer();
    ~CNginxServer();

    bool isValid() const { return m_dir.isValid(); }
    // Where the sites' document folders go.
    QString Root() const { return m_dir.path(); }

    // Writes the configuration and starts nginx; false (with Error) when it
    // does not come up.
    bool Start(const QList<Site>& sites);
    void Stop();
    // Starts the server again after Stop, with the same sites on the same
    // port; false (with Error) when it does not come up.
    bool Restart();
    int Port() const { return m_port; }
    QString Error() const { return m_error; }
    // The request lines that reached the server, "ADDRESS METHOD PATH" each, oldest first.
    QStringList Requests() const;

private:
    bool Launch(const QList<Site>& sites, int port);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_nginx;
    QList<Site> m_sites;
    int m_port = 0;
    QString m_error;
};
