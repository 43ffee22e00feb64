#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
MessageBoxes::Answerer& answerer()
{
    static MessageBoxes::Answerer a;
    return a;
}
} // namespace

void MessageBoxes::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

int MessageBoxes::show(const QString& caption, const QString& text, MsgIcon icon, MsgDlgButtons buttons)
{
    struct Choice
    {
        MsgDlgBtn flag;
        const char* label;
        int result;
    };
    static const Choice choices[] = {{mbOK, "OK", mrOk}, {mbCancel, "Cancel", mrCancel}, {mbClose, "Close", mrClose}};

    MessageRecord record{caption, text, icon, {}};
    for (const Choice& c : choices)
        if (buttons & c.flag)
            record.buttons << QString::fromLatin1(c.label);
    if (answerer())
        return answerer()(record);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    // Never rich text: an answer quoted in a box may hold "<" or runs of blanks, shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::None:
        break;
    }
    QList<QPair<QAbstractButton*, int>> made;
    for (const Choice& c : choices) {
        if (!(buttons & c.flag))
            continue;
        const auto role = c.result == mrOk ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        made.append({box.addButton(QString::fromLatin1(c.label), role), c.result});
    }
    if (!made.isEmpty())
        box.setEscapeButton(made.last().first);
    box.exec();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    return buttons & mbCancel ? mrCancel : mrNone;
}

int MessageDlg(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int /*helpContext*/)
{
    switch (type) {
    case MsgDlgType::Warning:
        return MessageBoxes::show(QStringLiteral("Warning"), msg, MsgIcon::Warning, buttons);
    case MsgDlgType::Error:
        return MessageBoxes::show(QStringLiteral("Error"), msg, MsgIcon::Stop, buttons);
    case MsgDlgType::Information:
        return MessageBoxes::show(QStringLiteral("Information"), msg, MsgIcon::Information, buttons);
    case MsgDlgType::Confirmation:
        return MessageBoxes::show(QStringLiteral("Confirm"), msg, MsgIcon::Question, buttons);
    }
    return mrNone;
}

} // namespace ui
