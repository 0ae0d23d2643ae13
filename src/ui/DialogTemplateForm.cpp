/*
 * Turns a template's list of controls into child widgets of a dialog. The constructor sets the
 * font and size, then calls Create() for each control, which picks a maker by class name; the
 * makers set content and style, while the constructor does placing, visibility and tab order.
 * m_controls keeps pointers into the template, so the template must outlive the form and its list
 * must not change.
 */
#include "DialogTemplateForm.h"

#include "ResourceIds.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

using ProgramResources::DialogControl;

namespace {
bool Has(const DialogControl& control, const char* style)
{
    return control.styles.contains(QString::fromLatin1(style));
}

QWidget* MakeStatic(const DialogControl& control, QWidget* dialog)
{
    auto* label = new QLabel(dialog);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (Has(control, "SS_ICON")) {
        // An icon static takes the icon's own size.
        const QIcon icon = ProgramResources::ProgramIcon();
        label->setPixmap(icon.pixmap(QSize(32, 32)));
    } else {
        // Paths and status texts are shown as they are, never as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(control.text);
    }
    return label;
}

QWidget* MakeButton(const DialogControl& control, QWidget* dialog)
{
    auto* button = new QPushButton(control.text, dialog);
    if (Has(control, "BS_DEFPUSHBUTTON")) button->setDefault(true);
    return button;
}

QWidget* MakeEdit(const DialogControl& control, QWidget* dialog)
{
    auto* edit = new QLineEdit(control.text, dialog);
    edit->setReadOnly(Has(control, "ES_READONLY"));
    edit->setFrame(Has(control, "WS_BORDER"));
    // Without a border the text starts at the top, level with the labels beside it.
    if (!edit->hasFrame()) edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (edit->isReadOnly()) {
        // A read-only field sits on the dialog's own background.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
    }
    return edit;
}

QWidget* MakeProgress(const DialogControl&, QWidget* dialog)
{
    auto* progress = new QProgressBar(dialog);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    return progress;
}

QWidget* MakeCombo(const DialogControl& control, QWidget* dialog)
{
    auto* combo = new QComboBox(dialog);
    // Only CBS_DROPDOWN lets the user type; without it the box offers its list alone.
    combo->setEditable(Has(control, "CBS_DROPDOWN"));
    // Typed text never becomes an entry of the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}
}  // namespace

CDialogTemplateForm::CDialogTemplateForm(QWidget* dialog, const ProgramResources::DialogTemplate& dialogTemplate,
                                         const ControlFactory& factory)
    : m_units(CDialogUnits::DialogFont())
{
    // Set before any control is made, so that a combo box's sizeHint() below is measured in the
    // same font as m_units.
    dialog->setFont(CDialogUnits::DialogFont());
    m_clientSize = m_units.ToPixels(dialogTemplate.size);
    dialog->setFixedSize(m_clientSize);

    QWidget* previousTabStop = nullptr;
    // Taken by reference, since the element's address is stored at the end of the loop; the
    // address of a copy would dangle.
    for (const DialogControl& control : dialogTemplate.controls) {
        QWidget* widget = Create(control, dialog, factory);
        const QRect rect = m_units.ToPixels(control.rect);
        // Only 'placed' is trimmed: a combo box 100 pixels high in the template with a hint of 22
        // is shown 22 high, while templateRect keeps the 100.
        QRect placed = rect;
        if (control.className == QLatin1String("combobox")) {
            // The template height of a combo box includes its drop-down list;
            // the closed box is as high as its contents need.
            placed.setHeight(std::min(rect.height(), widget->sizeHint().height()));
        } else if (Has(control, "SS_ICON")) {
            placed.setSize(QSize(32, 32));
        }
        widget->setGeometry(placed);
        widget->setProperty("controlId", control.id);
        // Identifier 1001 gives the name "control1001". IDC_STATIC controls stay unnamed, as
        // Item() does not find them either.
        if (control.id != ResourceId::IDC_STATIC) widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        // A control hidden explicitly here stays hidden when the dialog is shown later.
        widget->setVisible(Has(control, "WS_VISIBLE"));

        if (Has(control, "WS_TABSTOP")) {
            // A plain QWidget or a QLabel takes no focus by default and would be skipped by Tab; a
            // policy the widget already has is kept.
            if (widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::StrongFocus);
            // Stops A, B and C are chained by the calls (A, B) and (B, C); the first has nothing
            // to follow.
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        m_controls.push_back({&control, widget, rect});
    }
}

QWidget* CDialogTemplateForm::Create(const DialogControl& control, QWidget* dialog, const ControlFactory& factory)
{
    const QString& kind = control.className;
    if (kind == QLatin1String("static")) return MakeStatic(control, dialog);
    if (kind == QLatin1String("button")) return MakeButton(control, dialog);
    if (kind == QLatin1String("edit")) return MakeEdit(control, dialog);
    if (kind == QLatin1String("msctls_progress32")) return MakeProgress(control, dialog);
    if (kind == QLatin1String("combobox")) return MakeCombo(control, dialog);
    // Without a factory, or when it gives null, an empty widget holds the place, so the result is
    // never null and the constructor can use it unchecked.
    QWidget* made = factory ? factory(control, dialog) : nullptr;
    return made ? made : new QWidget(dialog);
}

QWidget* CDialogTemplateForm::Item(int id) const
{
    if (id == ResourceId::IDC_STATIC) return nullptr;
    // If an identifier occurs twice, the first in template order is found.
    for (const Control& control : m_controls) {
        if (control.resource->id == id) return control.widget;
    }
    return nullptr;
}
