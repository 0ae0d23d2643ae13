/*
 * Keeps the download folder in the user's native settings. Each call opens a QSettings of its own
 * from the names given at construction, so nothing stays open between calls. Reading and writing
 * enter the same section and use the same entry name, which is what lets a written folder be found
 * again.
 */
#include "ProfileSettings.h"

#include "Identity.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
QSettings OpenSettings(const QString& organisation, const QString& application)
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
}
}  // namespace

CProfileSettings::CProfileSettings()
    : CProfileSettings(Identity::RegistryKey(), ApplicationName(), Identity::PayloadDigest())
{
}

CProfileSettings::CProfileSettings(QString organisation, QString application, QString section)
    : m_organisation(std::move(organisation)), m_application(std::move(application)), m_section(std::move(section))
{
}

QString CProfileSettings::ReadDownloadDir() const
{
    QSettings settings = OpenSettings(m_organisation, m_application);
    settings.beginGroup(m_section);
    return settings.value(EntryName()).toString();
}

void CProfileSettings::WriteDownloadDir(const QString& folder) const
{
    QSettings settings = OpenSettings(m_organisation, m_application);
    settings.beginGroup(m_section);
    settings.setValue(EntryName(), folder);
    settings.endGroup();
    settings.sync();
}

QString CProfileSettings::fileName() const
{
    return OpenSettings(m_organisation, m_application).fileName();
}

QString CProfileSettings::ApplicationName()
{
    // Only the last suffix is cut: "tool-1.2.exe" gives "tool-1.2". The path comes from the
    // application object, so that must exist first.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
