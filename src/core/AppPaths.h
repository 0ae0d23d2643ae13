#pragma once

#include <QString>

// The process-wide record of the program's five paths.
//
// Every slot holds at most MaxChars UTF-16 code units. Only the
// user-interface thread reads and writes it: the verification worker is handed
// a copy of the payload's path when it starts.
class CAppPaths {
public:
    enum Slot { szModuleDir, szTempDir, szTorrentFile, szDownloadDir, szPayloadName, SlotCount };
    static constexpr int MaxChars = 259;

    QString read(Slot slot) const;
    // Stores 'value' and returns true, or leaves the slot unchanged and
    // returns false when the value is longer than MaxChars.
    bool write(Slot slot, const QString& value);
    void clear();

    // szDownloadDir joined with szPayloadName.
    QString payloadPath() const;

private:
    QString m_slots[SlotCount];
};

// The single record, cleared on first use.
CAppPaths* GetAppPaths();

// Joins a folder and a name with exactly one separator between them, as the
// shell's path join does: a folder that already ends in a separator gets none.
QString CombinePath(const QString& folder, const QString& name);
