/*
 * Settles the download folder: a stored or picked path must pass CDownloadFolder::Prepare, each
 * refusal is shown as a warning, and at start the picker comes back until a path passes or the
 * user cancels.
 */
#include "FolderChoice.h"

#include "Desktop.h"
#include "DownloadFolder.h"
#include "Utf8Text.h"

namespace {
const char8_t kStoredFolderUnusable[] = u8"上次使用的下载保存目录无法使用（%1），请重新选择：\n%2";
const char8_t kChosenFolderUnusable[] = u8"所选目录无法使用（%1），请选择其他目录：\n%2";

// Applies the rule to 'folder'; says why when it cannot be used.
bool Passes(QWidget* owner, const QString& folder, const char8_t* refusal)
{
    const auto prepared = CDownloadFolder::Prepare(folder);
    if (prepared) return true;
    // Both values go in with one arg call, so a %1 or %2 inside a folder name is left as it is.
    CDesktop::Current()->MessageBox(
        owner, Utf8(refusal).arg(CDownloadFolder::Reason(prepared.Reason(), folder), CDownloadFolder::ForDisplay(folder)),
        CDesktop::Buttons::Ok, CDesktop::Icon::Warning);
    return false;
}
}  // namespace

std::optional<QString> CFolderChoice::ForStart(const QString& stored) const
{
    if (!stored.isEmpty() && Passes(m_owner, stored, kStoredFolderUnusable)) return stored;
    QString folder;
    for (;;) {
        if (!Browse(folder, Prompt())) return std::nullopt;
        if (Usable(folder)) return folder;
    }
}

bool CFolderChoice::Usable(const QString& folder) const { return Passes(m_owner, folder, kChosenFolderUnusable); }

bool CFolderChoice::Browse(QString& folder, const QString& title)
{
    for (;;) {
        // No value means cancelled; an empty path means accepted without a folder and opens the
        // picker again.
        const std::optional<QString> chosen = CDesktop::Current()->PickFolder(nullptr, title);
        if (!chosen) return false;
        folder = *chosen;
        if (!folder.isEmpty()) return true;
    }
}

QString CFolderChoice::Prompt() { return Utf8(u8"请选择下载保存的位置"); }
