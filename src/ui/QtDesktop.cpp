/*
 * Carries out the program's requests to the desktop through Qt: it asks questions, picks paths,
 * opens folders and addresses, and starts programs. The message box and the two pickers block in
 * exec() until the user has answered, then turn Qt's result into an Answer or an optional path in
 * native separators. Opening a folder or an address returns nothing, so a failure there does not
 * reach the caller.
 */
#include "QtDesktop.h"

#include "DetachedStart.h"
#include "ProfileSettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {
// Qt's own file dialogs on Linux: they speak the program's language (a
// desktop's native dialog would follow the system's), and look alike everywhere.
void UseProgramDialog(QFileDialog& dialog)
{
#if defined(Q_OS_LINUX)
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
#else
    Q_UNUSED(dialog);
#endif
}

QMessageBox::Icon ToQtIcon(CDesktop::Icon icon)
{
    // No default label: None and a value outside the list both end at NoIcon below.
    switch (icon) {
    case CDesktop::Icon::Information: return QMessageBox::Information;
    case CDesktop::Icon::Question: return QMessageBox::Question;
    case CDesktop::Icon::Warning: return QMessageBox::Warning;
    case CDesktop::Icon::Stop: return QMessageBox::Critical;
    case CDesktop::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

CDesktop::Answer CQtDesktop::MessageBox(QWidget* owner, const QString& text, Buttons buttons, Icon icon,
                                        const QString& caption)
{
    const QMessageBox::StandardButtons standardButtons =
        buttons == Buttons::OkCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok;
    QMessageBox box(ToQtIcon(icon), caption.isEmpty() ? CProfileSettings::ApplicationName() : caption, text,
                    standardButtons, owner);
    box.setDefaultButton(QMessageBox::Ok);
    // Esc and the title bar's close button count as this button: Cancel when there is one,
    // otherwise Ok, so a plain notice answers Ok however it is dismissed.
    box.setEscapeButton(buttons == Buttons::OkCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok) ? Answer::Ok : Answer::Cancel;
}

std::optional<QString> CQtDesktop::PickFolder(QWidget* owner, const QString& title)
{
    QFileDialog dialog(owner, title);
    UseProgramDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog without a path counts as an empty answer: the caller asks again.
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

std::optional<QString> CQtDesktop::PickSaveFile(QWidget* owner, const QString& proposedName,
                                                const QString& defaultSuffix)
{
    QFileDialog dialog(owner);
    UseProgramDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without a suffix: with "torrent", "seed" comes back as "seed.torrent".
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(proposedName);
    // The overwrite question is the dialog's own (on by default).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // Unlike in PickFolder, acceptance without a path counts as a cancel here.
    if (chosen.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
}

// fromLocalFile keeps a # in the folder's name as part of the path, where URL parsing would start
// a fragment.
void CQtDesktop::OpenFolder(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

void CQtDesktop::OpenUrl(const QUrl& url)
{
    // Other addresses are dropped without a message.
    if (!IsWebAddress(url)) return;
    QDesktopServices::openUrl(url);
}

bool CQtDesktop::StartDetached(const QString& program, const QString& workingFolder)
{
    return StartDetachedProgram(program, workingFolder);
}
