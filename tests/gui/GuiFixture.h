#pragma once

#include "app/Configuration.h"
#include "app/Startup.h"
#include "db/Settings.h"
#include "ui/MessageBoxes.h"

#include <QList>
#include <QString>

#include <QObject>

#include <functional>
#include <memory>

class TestDb;
class TFstrom;

// Answers the program's message boxes in advance and keeps what they showed.
class BoxScript final
{
public:
    BoxScript();
    ~BoxScript();

    // The next boxes are answered with these results, in order; once they run out, a box is answered
    // with its first button, and the question about a changed row a window leaves with "Ne".
    void answer(QList<int> results) { m_answers = std::move(results); }
    // Runs as each box is shown, before it is answered (empty: nothing).
    void setOnShown(std::function<void(const ui::MessageRecord&)> hook) { m_onShown = std::move(hook); }
    const QList<ui::MessageRecord>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<int> m_answers;
    QList<ui::MessageRecord> m_shown;
    std::function<void(const ui::MessageRecord&)> m_onShown;
};

// Lets the program's message boxes run their own event loop, as they do for a user, and presses a
// button of each box from a timer. Paths where a box opens in the middle of a move or a commit
// behave differently with a real loop than with BoxScript's answer, which returns at once. Use it
// without a BoxScript.
class RealBoxes final
{
public:
    explicit RealBoxes(QString button = QStringLiteral("OK"));
    ~RealBoxes();

    const QStringList& texts() const { return m_texts; }
    const QList<Qt::TextFormat>& formats() const { return m_formats; }
    // For each box, what of its window frame and of its buttons lay off its screen's available area
    // (empty: nothing), as "frame", "OK" and so on.
    const QList<QStringList>& offScreen() const { return m_offScreen; }

private:
    QString m_button;
    QStringList m_texts;
    QList<Qt::TextFormat> m_formats;
    QList<QStringList> m_offScreen;
    std::unique_ptr<QObject> m_timer;
};

// Creates the three windows as start-up does, on the test database, and shows the main window.
void createWindows();
// The same on the database that `settings` name.
void createWindows(const db::Settings& settings);
// The same with a whole configuration, for tests of the update check. Each starts as on a first run,
// without the size and column widths that earlier windows left in the window state file, unless
// `keepState` is set (a test of what is remembered).
void createWindows(const pawdesk::Configuration& configuration, bool keepState = false);
// The configuration start-up would read for these connection settings from a file without [Update].
pawdesk::Configuration configurationFor(const db::Settings& settings);
using pawdesk::destroyWindows;

// Runs `whileOpen` once, as soon as a modal window of the given class is shown. Call it right before
// the call that shows the window; the watch ends with the returned object.
[[nodiscard]] std::unique_ptr<QObject> whenShown(const char* className, std::function<void()> whileOpen);

// Opens the editor as the main window does: on row `index` of the main list ("Opravit"), or on a new
// row ("Přidat") when `index` is negative. Runs `whileOpen` in it; an editor still open afterwards is
// ended by "Zpět", or by its close box when `closeBox` is set. False when the editor did not open.
[[nodiscard]] bool inEditor(int index, const std::function<void()>& whileOpen, bool closeBox = false);

// Runs `inside` in the tree window ("Strom od aktuální položky") opened on the main list's entry `id`;
// false when it did not open.
[[nodiscard]] bool inTree(qint64 id, const std::function<void(TFstrom*)>& inside);

// Sends a key to the widget that has the focus.
void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeText(const QString& text);
