/*
 * Builds the dialog from its resource template, then ties the OK button to accept().
 */
#include "AboutDlg.h"

#include "ResourceIds.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_form(this, ProgramResources::AboutDialog())
{
    setWindowTitle(ProgramResources::AboutDialog().caption);
    setWindowIcon(ProgramResources::ProgramIcon());
    // The cast gives null when the template has no push button under IDOK, and nothing is
    // connected then.
    if (auto* ok = qobject_cast<QPushButton*>(m_form.Item(ResourceId::IDOK))) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}
