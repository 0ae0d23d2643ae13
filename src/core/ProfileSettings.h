#pragma once

#include <QString>

// The one setting the program keeps between runs: the download folder.
//
// Stored per user under the publisher's key word and the application name,
// in a section named by the payload digest, entry "DownloadDir". On Windows
// this is the registry value HKCU\Software\<key>\<app>\<digest>\DownloadDir;
// elsewhere the same structure in the user's native settings file.
class CProfileSettings {
public:
    // Application name = the executable's file name without its extension.
    CProfileSettings();
    CProfileSettings(QString organisation, QString application, QString section);

    // Empty text when nothing is stored (an empty stored value counts as none).
    QString ReadDownloadDir() const;
    void WriteDownloadDir(const QString& folder) const;

    // Where the settings live, for messages and tests.
    QString fileName() const;
    QString Section() const { return m_section; }

    static QString ApplicationName();
    static QString EntryName() { return QStringLiteral("DownloadDir"); }

private:
    QString m_organisation;
    QString m_application;
    QString m_section;
};
