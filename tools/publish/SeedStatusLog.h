#pragma once

#include "SeedMetrics.h"
#include "TorrentState.h"

#include <QString>
#include <QtGlobal>

// The seeder's status lines. At a terminal one line a second; in a journal
// (under systemd, or when asked) one line a minute, and one at once whenever
// something an operator acts on changes: the torrent's state (checking,
// downloading, seeding, stopped), tracker announces starting or ceasing to
// fail, more peers banned.
class CSeedStatusLog {
public:
    enum class Cadence { EverySecond, OnChange };
    static constexpr qint64 QuietLineMs = 60000;

    explicit CSeedStatusLog(Cadence cadence) : m_cadence(cadence) {}

    // Whether standard output goes to the journal: systemd sets these for
    // the services it starts.
    static bool UnderServiceManager();

    // Takes this second's figures; returns the line to print now, or an
    // empty string when nothing is to be printed.
    QString Next(const PayloadStatus& status, const SeedMetrics& metrics, qint64 nowMs);

private:
    // What an operator acts on; a line goes out when it changes.
    struct Condition {
        QString state;
        bool announcesFailing = false;
        int bannedPeers = 0;
        bool operator==(const Condition&) const = default;
    };
    static QString StateWord(const PayloadStatus& status, bool withProgress);

    const Cadence m_cadence;
    bool m_printedOnce = false;
    qint64 m_lastLineMs = 0;
    Condition m_printed;
    bool m_announcesFailing = false;
    qint64 m_announcesOk = 0;
    qint64 m_announcesFailed = 0;
};
