#pragma once

#include "tree/LinkReport.h"
#include "ui/ModalForm.h"
#include "windows/EditEntry.h"

#include <utility>

#include <QtGlobal>

#include <optional>

class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace db {
class Connection;
}

namespace ui {
class Button;
}

// The link check: reads every entry's links once, with a progress bar and a way to stop, and lists
// what it found, grouped with counts: broken links, links to the entry itself, loops and roots. Each
// finding opens in the tree or in the editor.
class TFkontrola final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFkontrola)

public:
    explicit TFkontrola(db::Connection* connection, QWidget* parent = nullptr);
    ~TFkontrola() override;

    // What "Opravit" does with the selected entry, here and in the tree this window opens.
    void setEditEntry(EditEntry editEntry) { m_editEntry = std::move(editEntry); }

    enum Column { ColEntry, ColLink, ColTarget, ColAnimal, ColText };
    static constexpr int IdRole = Qt::UserRole;
    // Set on the roots group: the tree opens on every root.
    static constexpr int RootsRole = Qt::UserRole + 1;

    QProgressBar* ProgressBar1;
    QLabel* Label1; // the summary
    QTreeWidget* TreeView1;
    ui::Button* Button1; // Zkontrolovat
    ui::Button* Button2; // Přerušit
    ui::Button* Button3; // Strom
    ui::Button* Button4; // Opravit
    ui::Button* Button5; // Zavřít

    void Button1Click();
    void Button3Click();
    void Button4Click();

    bool running() const { return m_running; }
    const std::optional<tree::LinkReport>& report() const { return m_report; }

signals:
    // A check has ended, read to its end or stopped.
    void checkEnded();

protected:
    void FormShow() override;
    void FormClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showReport();
    void updateButtons();

    db::Connection* m_connection;
    EditEntry m_editEntry;
    std::optional<tree::LinkReport> m_report;
    bool m_running = false;
    bool m_cancelled = false;
};
