#pragma once

#include "DialogUnits.h"
#include "ProgramResources.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

// The controls of a dialog template, created on a widget: each control of
// the template's class, with its text and styles, at its rectangle converted
// from dialog units, in template order (which is also the tab order). The
// widget gets the template's client size as a fixed size.
class CDialogTemplateForm {
public:
    // Makes the widget for a control whose class the form does not know
    // itself (the browser), already parented to the dialog.
    using ControlFactory = std::function<QWidget*(const ProgramResources::DialogControl&, QWidget* dialog)>;

    struct Control {
        const ProgramResources::DialogControl* resource;
        QWidget* widget;
        QRect templateRect;  // pixels: the template rectangle converted
    };

    CDialogTemplateForm(QWidget* dialog, const ProgramResources::DialogTemplate& dialogTemplate,
                        const ControlFactory& factory = {});

    // The control with this identifier, or null. IDC_STATIC addresses nothing.
    QWidget* Item(int id) const;
    const std::vector<Control>& Controls() const { return m_controls; }
    const CDialogUnits& Units() const { return m_units; }
    QSize ClientSize() const { return m_clientSize; }

private:
    QWidget* Create(const ProgramResources::DialogControl& control, QWidget* dialog, const ControlFactory& factory);

    CDialogUnits m_units;
    QSize m_clientSize;
    std::vector<Control> m_controls;
};
