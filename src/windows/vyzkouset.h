#pragma once

#include "tree/Entry.h"
#include "ui/ModalForm.h"

#include <QtGlobal>

#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace db {
class Connection;
}

namespace ui {
class Button;
}

// The walk-through: what a pet owner at the end of the chain sees. One entry's text, large, and the
// answers "Ano", "Ne" and "Nevím" that follow its links; "Zpět" goes one step back.
class TFvyzkouset final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFvyzkouset)

public:
    explicit TFvyzkouset(db::Connection* connection, QWidget* parent = nullptr);
    ~TFvyzkouset() override;

    // Shows the window modally, starting at this entry.
    void ShowFrom(qint64 id);
    // Starts the walk at this entry, forgetting the path walked.
    void start(qint64 id);

    QLabel* Label1;        // the call-a-doctor banner, an alert to screen readers
    QPlainTextEdit* Memo1; // the entry's text: read-only, scrolls, takes the focus after each step
    QLabel* Label3;        // the path walked; its start gives way to "…" where it is too long
    ui::Button* Button1;   // Ano
    ui::Button* Button2;   // Ne
    ui::Button* Button3;   // Nevím
    ui::Button* Button4;   // Zpět
    ui::Button* Button5;   // Zavřít

    // The ids walked, the current one last.
    const std::vector<qint64>& path() const { return m_path; }
    // The whole path line, as a screen reader is given it.
    QString pathText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the path (Label3's accessible name) in the label's width.
    void showPath();
    void follow(tree::Link link);
    void back();
    // Reads the last entry of the path and shows it.
    void showCurrent();
    // True when the current entry was walked before on this path.
    bool revisited() const;

    db::Connection* m_connection;
    std::vector<qint64> m_path;
    std::optional<tree::Entry> m_entry; // none when the last id names no entry
};
