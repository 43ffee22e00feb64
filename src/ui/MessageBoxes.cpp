#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <climits>

namespace ui {

namespace {
MessageBoxes::Answerer& answerer()
{
    static MessageBoxes::Answerer a;
    return a;
}
// The text as tall as the screen the box opens on allows, cut with "…": a box taller than the screen
// puts its buttons out of reach. Measured at the narrowest width the box wraps its text to, and
// wrapped both at words and anywhere, so that the box's own wrapping needs no more lines.
QString fitToScreen(QMessageBox& box, const QString& text)
{
    const QWidget* parent = box.parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return text;
    const QRect available = screen->availableGeometry();
    box.setText(QStringLiteral("X"));
    box.ensurePolished();
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics(label ? label->font() : box.font());
    // The box with one line of text: icon, buttons and margins. A window manager adds a title bar and a
    // frame, allowed for twice over.
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int room = available.height() - 2 * titleBar - box.sizeHint().height() + metrics.height();
    const QRect wrapAt(0, 0, qMin(available.width() / 2, 500), INT_MAX / 2);
    const auto fits = [&](QString candidate) {
        // The label breaks lines at CR as well as LF.
        candidate.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return qMax(metrics.boundingRect(wrapAt, Qt::TextWordWrap, candidate).height(),
                    metrics.boundingRect(wrapAt, Qt::TextWrapAnywhere, candidate).height()) <= room;
    };
    if (fits(text))
        return text;
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(text.left(mid) + ellipsis))
            low = mid;
        else
            high = mid - 1;
    }
    // Whole lines where at least one fits, and never half a surrogate pair.
    if (low == 0)
        return ellipsis;
    const qsizetype lineEnd =
        qMax(text.lastIndexOf(QLatin1Char('\n'), low - 1), text.lastIndexOf(QLatin1Char('\r'), low - 1));
    if (lineEnd > 0)
        return text.left(lineEnd) + QLatin1Char('\n') + ellipsis;
    if (text.at(low - 1).isHighSurrogate())
        --low;
    return text.left(low) + ellipsis;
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
    box.setText(fitToScreen(box, text));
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
