#pragma once

#include "MessageBoxes.h"
#include "Settings.h"
#include "Startup.h"

#include <QList>
#include <QString>

#include <QObject>

#include <functional>
#include <memory>

class TestDb;

// Answers the program's message boxes in advance and keeps what they showed.
class BoxScript final
{
public:
    BoxScript();
    ~BoxScript();

    // The next boxes are answered with these results, in order; once they run out, a box is answered
    // with its first button.
    void answer(QList<int> results) { m_answers = std::move(results); }
    const QList<ui::MessageRecord>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<int> m_answers;
    QList<ui::MessageRecord> m_shown;
};

// Creates the three windows as start-up does, on the test database, and shows the main window.
void createWindows();
// The same on the database that `settings` name.
void createWindows(const kb::Settings& settings);
using pawdesk::destroyWindows;

// Runs `whileOpen` once, as soon as a modal window of the given class is shown. Call it right before
// the call that shows the window; the watch ends with the returned object.
[[nodiscard]] std::unique_ptr<QObject> whenShown(const char* className, std::function<void()> whileOpen);

// Sends a key to the widget that has the focus.
void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeText(const QString& text);
