#pragma once

#include "DialogTemplateForm.h"

#include <QDialog>

// The About box: the program's icon, name, version and rights notice, and an
// OK button. Enter and Esc close it.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QWidget* GetDlgItem(int id) const { return m_form.Item(id); }
    const CDialogTemplateForm& Form() const { return m_form; }

private:
    CDialogTemplateForm m_form;
};
