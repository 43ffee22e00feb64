#pragma once

#include "tree/Entry.h"
#include "tree/LinkReport.h"
#include "windows/EditEntry.h"

#include "ui/ModalForm.h"
#include <utility>

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class EntryPanel;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QSplitter;
class QTreeWidget;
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

    // The columns.
    enum Column { ColLink, ColId, ColAnimal, ColText, ColDoctor };
    // What an item stands for: an entry, a return to an entry shown elsewhere, a link to no entry,
    // an empty link.
    enum class Kind { Entry, Return, Missing, Empty };
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;
    // Which link of the parent's the item is (tree::Link), -1 at the top.
    static constexpr int LinkRole = Qt::UserRole + 2;
    // At most this many entries are opened by one "*"; the rest open by hand.
    static constexpr int ExpandAllCap = 2000;
    // Top entries are read and added this many at a time, with progress and a way to stop.
    static constexpr int TopBatch = 1024;

    QTreeWidget* TreeView1;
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
    // The command row; further commands join it.
    QHBoxLayout* ButtonRow;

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
    // Adds the entries at the top, a batch at a time; false when `progress` was cancelled.
    bool setTop(const std::vector<qint64>& ids, QProgressDialog* progress);
    // Fills an item from the entry.
    void showEntry(QTreeWidgetItem* item, const tree::Entry& entry);
    // Reads the entry and its links again and replaces the item's children; children that were open
    // are read and opened again.
    struct OpenShape;
    void readChildren(QTreeWidgetItem* item);
    void readChildren(QTreeWidgetItem* item, const OpenShape& shape);
    void readChildren(QTreeWidgetItem* item, const tree::Entry& entry);
    void readChildren(QTreeWidgetItem* item, const tree::Entry& entry, const OpenShape& shape);
    // Shows the entry anew wherever it appears, with its children read again where they were open.
    void refreshEntry(qint64 id);
    // The selected item's link: the entry it belongs to and which link; none at the top.
    std::optional<std::pair<qint64, tree::Link>> selectedLink() const;
    // Selects the child of the entry item `parent` (the first shown) that stands for `link`.
    void selectLink(qint64 parent, tree::Link link);
    void updateButtons();
    void closePanel();
    void wrote();

    db::Connection* m_connection;
    std::unique_ptr<tree::EntryWriter> m_writer;
    int m_quiet = 0; // opening items from code: the expand handler waits
    bool m_changed = false;
    EditEntry m_editEntry;
};
