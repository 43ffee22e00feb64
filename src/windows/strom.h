#pragma once

#include "windows/EditEntry.h"
#include "windows/EntryPanel.h"
#include "windows/EntryTree.h"

#include "ui/ModalForm.h"
#include <utility>

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidgetItem;

namespace db {
class Connection;
}

namespace tree {
class EntryWriter;
}

namespace ui {
class Button;
}

// The knowledge base as a tree: from one entry or from every root, each entry's "Ano", "Ne" and
// "Nevím" links below it, read afresh whenever the entry is opened. An entry already on the path is
// shown as a return to it and is not opened again, so a loop cannot run away. The tree is written
// here too: a new entry on an empty link, a link set or cleared, an entry edited in the panel beside
// the tree or deleted.
class TFstrom final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFstrom)

public:
    explicit TFstrom(db::Connection* connection, QWidget* parent = nullptr);
    ~TFstrom() override;

    // What "Opravit" does with the selected entry; without it the command does nothing.
    void setEditEntry(EditEntry editEntry) { m_editEntry = std::move(editEntry); }

    // Shows the tree modally, with these entries at the top; false when reading them was cancelled.
    bool ShowOn(const std::vector<qint64>& ids);
    // Reads every link with a progress bar and shows the tree on the roots; false when cancelled.
    bool ShowOnRoots();

    // The tree's columns, kinds of item, roles and limits (EntryTree).
    using enum EntryTree::Column;
    using Kind = EntryTree::Kind;
    static constexpr int IdRole = EntryTree::IdRole;
    static constexpr int KindRole = EntryTree::KindRole;
    static constexpr int LinkRole = EntryTree::LinkRole;
    static constexpr int ExpandAllCap = EntryTree::ExpandAllCap;
    static constexpr int TopBatch = EntryTree::TopBatch;

    EntryTree* TreeView1;
    QLabel* Label1;      // what the last command could not finish
    ui::Button* Button1; // Opravit
    ui::Button* Button2; // Vyzkoušet
    ui::Button* Button3; // Zavřít
    ui::Button* Button4; // Diagram
    ui::Button* Button5; // Nová položka
    ui::Button* Button6; // Změnit odkaz
    ui::Button* Button7; // Zrušit odkaz
    ui::Button* Button8; // Upravit
    ui::Button* Button9; // Smazat
    // The command rows (as many as the screen needs); further commands join them.
    QVBoxLayout* ButtonRow;

    // The panel beside the tree in which "Upravit" edits an entry, and its fields by their names.
    EntryPanel* Panel1;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    ui::Button* Button10;
    ui::Button* Button11;
    ui::Button* Button12; // Historie

    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void TreeView1Expanding(QTreeWidgetItem* item);
    void TreeView1Activated(QTreeWidgetItem* item);
    // "*": opens every entry below the item once, up to ExpandAllCap of them; an entry met again is
    // shown as a return to where it is open.
    void expandAll(QTreeWidgetItem* item);
    // F5: reads the whole tree again, keeping what is open.
    void reload();

    // The entry the selected item names (a return names the entry it returns to); 0 for none.
    qint64 selectedId() const;
    // True once anything was written from this window.
    bool changed() const { return m_changed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void FormClose() override;

private:
    // Shows the entry anew wherever it appears (EntryTree::refreshEntry).
    void refreshEntry(qint64 id);
    void updateButtons();
    void closePanel();
    void wrote();
    // Sets or clears the parent's link, checked against the target the tree showed (0: empty).
    void writeLink(qint64 parent, tree::Link which, qint64 shown, std::optional<qint64> target);

    db::Connection* m_connection;
    std::unique_ptr<tree::EntryWriter> m_writer;
    bool m_changed = false;
    EditEntry m_editEntry;
};
