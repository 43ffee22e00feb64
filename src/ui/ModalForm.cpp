/*
 * Runs a dialog whose outcome is kept in m_modalResult, not in what exec() returns. ShowModal
 * clears it, and a modal button sets it before its own handler runs. Closing goes through done(),
 * which fills it in if it is still mrNone, remembers the focus for the next show and calls
 * FormClose.
 */
#include "ui/ModalForm.h"

#include "ui/Button.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"

#include <QKeyEvent>

namespace ui {

ModalForm::ModalForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setModal(true);
}

int ModalForm::ShowModal()
{
    m_modalResult = mrNone;
    exec();
    return m_modalResult;
}

void ModalForm::Close()
{
    if (isVisible())
        done(m_modalResult == mrNone ? mrCancel : m_modalResult);
}

void ModalForm::setModalButton(Button* button, int modalResult, std::function<void()> onClick)
{
    connect(button, &QPushButton::clicked, this, [this, modalResult, onClick = std::move(onClick)] {
        m_modalResult = modalResult;
        if (onClick)
            handler(onClick)();
        // A handler that closed the window itself has been through done() already; the visibility
        // test avoids a second FormClose.
        if (isVisible() && m_modalResult != mrNone)
            done(m_modalResult);
    });
}

void ModalForm::setEscapeButton(Button* button)
{
    m_escapeButton = button;
}

void ModalForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is no new show.
    if (event->spontaneous())
        return;
    if (m_lastFocus)
        m_lastFocus->setFocus(Qt::OtherFocusReason);
    handler(this, &ModalForm::FormShow)();
}

void ModalForm::keyPressEvent(QKeyEvent* event)
{
    // Neither Escape nor Enter closes the window: only its own buttons do.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_escapeButton)
            m_escapeButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModalForm::done(int result)
{
    // FormClose may call Close() while the window is still visible; without the flag that would
    // recurse.
    if (m_closing)
        return;
    m_closing = true;
    // A result already set stays; otherwise Rejected (0) becomes mrCancel (2).
    if (m_modalResult == mrNone)
        m_modalResult = result == QDialog::Accepted ? mrOk : (result == QDialog::Rejected ? mrCancel : result);
    m_lastFocus = focusWidget();
    handler(this, &ModalForm::FormClose)();
    QDialog::done(result);
    m_closing = false;
}

} // namespace ui
