#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTranslator>

namespace ui {

namespace {
MessageBoxes::Answerer& answerer()
{
    static MessageBoxes::Answerer a;
    return a;
}

struct Choice
{
    MsgDlgBtn flag;
    const char* label;
    int result;
};
const Choice choices[] = {{mbOK, "OK", mrOk}, {mbCancel, "Cancel", mrCancel}, {mbClose, "Close", mrClose}};

// The standard buttons as labelled choices.
QList<MessageBoxes::Button> standard(MsgDlgButtons buttons, MsgDlgBtn enterButton)
{
    QList<MessageBoxes::Button> out;
    for (const Choice& c : choices)
        if (buttons & c.flag)
            out.append({QString::fromLatin1(c.label), c.result, c.flag == enterButton});
    return out;
}

// The button Enter presses: the one marked, otherwise the last.
qsizetype enterIndex(const QList<MessageBoxes::Button>& buttons)
{
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).enter)
            return i;
    return buttons.size() - 1;
}

// The toolkit's button that opens a box's details, in Czech, as the rest of the box is.
class DetailsButtonText final : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override
    {
        if (qstrcmp(context, "QMessageBox") != 0)
            return {};
        if (qstrcmp(source, "Show Details...") == 0)
            return QStringLiteral("Podrobnosti…");
        if (qstrcmp(source, "Hide Details...") == 0)
            return QStringLiteral("Skrýt podrobnosti");
        return {};
    }
    bool isEmpty() const override { return false; }
};

void translateDetailsButton()
{
    static const bool installed = [] {
        return QCoreApplication::installTranslator(new DetailsButtonText(QCoreApplication::instance()));
    }();
    Q_UNUSED(installed);
}

// Caption, icon and buttons; returns the buttons made, each with its result. The last button is the
// one Esc presses.
QList<QPair<QAbstractButton*, int>> setUp(QMessageBox& box, const QString& caption, MsgIcon icon,
                                          const QList<MessageBoxes::Button>& buttons)
{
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
    for (const MessageBoxes::Button& b : buttons) {
        const auto role = b.result == mrOk ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        made.append({box.addButton(b.label, role), b.result});
    }
    if (!made.isEmpty())
        box.setEscapeButton(made.last().first);
    return made;
}

// The text with a break opportunity (a zero-width space) in every run of 30 characters that has
// none, for a word so long that it would make the box wider than the screen.
QString breakable(const QString& text)
{
    constexpr int longest = 30;
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QChar(0x200B)) {
            run = 0;
        } else if (run >= longest && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            run = 0;
        }
        out += c;
        if (!c.isSpace() && !c.isLowSurrogate())
            ++run;
    }
    return out;
}

// The text as long as the screen lets the box be, cut with "…": a box taller than the screen puts
// its buttons out of reach. QMessageBox sizes itself only when shown, so each length is tried on a
// twin of the box that is never put on the screen; a new one each time, as a box sized once keeps
// some of its way of wrapping.
QString fitToScreen(QWidget* parent, const QString& caption, MsgIcon icon, const QList<MessageBoxes::Button>& buttons,
                    const QString& written)
{
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return written;
    const QRect available = screen->availableGeometry();
    int titleBar = 0;
    const auto sizeOf = [&](const QString& candidate) {
        QMessageBox twin(parent);
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        twin.setAttribute(Qt::WA_ShowWithoutActivating);
        setUp(twin, caption, icon, buttons);
        twin.setText(candidate);
        twin.show();
        titleBar = twin.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &twin);
        return twin.size();
    };
    // A window manager adds a title bar and a frame: allowed for with the height of two title bars,
    // and the width of one.
    const auto wide = [&](QSize size) { return size.width() + titleBar > available.width(); };
    const auto fits = [&](QSize size) { return !wide(size) && size.height() + 2 * titleBar <= available.height(); };
    const QSize whole = sizeOf(written);
    if (fits(whole))
        return written;
    const QString text = wide(whole) ? breakable(written) : written;
    if (fits(sizeOf(text)))
        return text;
    // The longest beginning that fits: found by doubling, then halving, so that no try lays out much
    // more text than the box can show.
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0;
    qsizetype high = 64;
    while (high < text.size() && fits(sizeOf(text.left(high) + ellipsis))) {
        low = high;
        high *= 2;
    }
    high = qMin(high, text.size()) - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(sizeOf(text.left(mid) + ellipsis)))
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

int MessageBoxes::show(const QString& caption, const QString& text, MsgIcon icon, MsgDlgButtons buttons,
                       const QString& details, MsgDlgBtn enterButton)
{
    return choose(caption, text, icon, standard(buttons, enterButton), details);
}

int MessageBoxes::choose(const QString& caption, const QString& text, MsgIcon icon, const QList<Button>& buttons,
                         const QString& details)
{
    MessageRecord record{caption, text, icon, {}, details, {}};
    for (const Button& b : buttons)
        record.buttons << b.label;
    const qsizetype enter = enterIndex(buttons);
    if (enter >= 0)
        record.defaultButton = buttons.at(enter).label;
    if (answerer())
        return answerer()(record);

    QWidget* parent = QApplication::activeWindow();
    const QString shown = fitToScreen(parent, caption, icon, buttons, text);
    QMessageBox box(parent);
    const auto made = setUp(box, caption, icon, buttons);
    // Enter takes the way out that changes nothing, unless the caller marked another button: in the
    // conflict window a reflex Enter must not overwrite another user's change.
    if (enter >= 0)
        box.setDefaultButton(qobject_cast<QPushButton*>(made.at(enter).first));
    box.setText(shown);
    if (!details.isEmpty()) {
        // Values the user may want to copy, whole, however long.
        translateDetailsButton();
        box.setDetailedText(details);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The toolkit leaves the details unnamed and out of the Tab order: a reader or a keyboard could
        // not reach the whole values.
        if (auto* whole = box.findChild<QTextEdit*>()) {
            whole->setAccessibleName(QStringLiteral("Podrobnosti"));
            whole->setFocusPolicy(Qt::StrongFocus);
        }
    }
    box.exec();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    // Closed by the window manager: as Esc.
    return made.isEmpty() ? int(mrNone) : made.last().second;
}

int MessageDlg(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int /*helpContext*/, const QString& details,
               MsgDlgBtn enterButton)
{
    switch (type) {
    case MsgDlgType::Warning:
        return MessageBoxes::show(QStringLiteral("Warning"), msg, MsgIcon::Warning, buttons, details, enterButton);
    case MsgDlgType::Error:
        return MessageBoxes::show(QStringLiteral("Error"), msg, MsgIcon::Stop, buttons, details, enterButton);
    case MsgDlgType::Information:
        return MessageBoxes::show(QStringLiteral("Information"), msg, MsgIcon::Information, buttons, details,
                                  enterButton);
    case MsgDlgType::Confirmation:
        return MessageBoxes::show(QStringLiteral("Confirm"), msg, MsgIcon::Question, buttons, details, enterButton);
    }
    return mrNone;
}

} // namespace ui
