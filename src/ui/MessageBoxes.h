#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ui {

enum class MsgDlgType { Warning, Error, Information, Confirmation };

enum MsgDlgBtn { mbOK = 0x1, mbCancel = 0x2, mbClose = 0x4 };
Q_DECLARE_FLAGS(MsgDlgButtons, MsgDlgBtn)

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrClose = 8 };

enum class MsgIcon { None, Information, Question, Warning, Stop };

// What a box showed, as a test sees it.
struct MessageRecord
{
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::None;
    QStringList buttons;
    QString details;       // the full text behind "Show Details...", if any
    QString defaultButton; // the button Enter presses
};

// Every message box of the program goes through here, so that tests can answer boxes in advance
// instead of hanging on a modal box.
class MessageBoxes final
{
public:
    // Shows a modal box and returns the ModalResult of the button pressed. The box never grows past
    // the screen: a text too long for it is cut with "…". Details, when given, are shown on request.
    // Enter presses `enterButton`, when given, otherwise the last button.
    static int show(const QString& caption, const QString& text, MsgIcon icon, MsgDlgButtons buttons,
                    const QString& details = {}, MsgDlgBtn enterButton = MsgDlgBtn{});

    // A box with buttons of its own: returns the result of the button pressed; the last one is Esc's.
    // Enter presses the last one too, the way out that changes nothing, unless a button is marked
    // `enter`: a question whose OK only changes what a later save writes. `details`, when given, is
    // shown whole and can be copied.
    struct Button
    {
        QString label;
        int result;
        bool enter = false;
    };
    static int choose(const QString& caption, const QString& text, MsgIcon icon, const QList<Button>& buttons,
                      const QString& details = {});

    // Test hook: while set, no box is shown; the answerer is told what would have been shown and
    // returns the button pressed. Unset with an empty function.
    using Answerer = std::function<int(const MessageRecord&)>;
    static void setAnswerer(Answerer answerer);
};

// A box with a type, whose caption names the type ("Information", "Confirm", "Error", "Warning").
// helpContext names a help topic; the program has no help file, so it is taken and ignored.
int MessageDlg(const QString& msg, MsgDlgType type, MsgDlgButtons buttons, int helpContext = 0,
               const QString& details = {}, MsgDlgBtn enterButton = MsgDlgBtn{});

} // namespace ui

Q_DECLARE_OPERATORS_FOR_FLAGS(ui::MsgDlgButtons)
