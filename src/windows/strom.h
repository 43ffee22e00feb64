#pragma once

#include "tree/Entry.h"
#include "windows/EditEntry.h"

#include "ui/ModalForm.h"
#include <utility>

#include <QtGlobal>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace db {
class Connection;
}

namespace ui {
class Button;
}

// The knowledge base as a tree: from one entry or from every root, each entry's "Ano", "Ne" and
// "Nevím" entries below it, read only when the entry is opened. An entry already on the path is
// shown as a return to it and is not opened again, so a loop cannot run away.
class TFstrom final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFstrom)

public:
    explicit TFstrom(db::Connection* connection, QWidget* parent = nullptr);
    ~TFstrom() override;

    // What "Opravit" does with the selected entry; without it the command does nothing.
    void setEditEntry(EditEntry editEntry) { m_editEntry = std::move(editEntry); }

    // Shows the tree modally, with these entries at the top.
    void ShowOn(const std::vector<qint64>& ids);
    // Reads every link with a progress bar and shows the tree on the roots; false when cancelled.
    bool ShowOnRoots();

    // The columns.
    enum Column { ColLink, ColId, ColAnimal, ColText, ColDoctor };
    // What an item stands for.
    enum class Kind { Entry, Return, Missing };
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;

    QTreeWidget* TreeView1;
    ui::Button* Button1; // Opravit
    ui::Button* Button2; // Vyzkoušet
    ui::Button* Button3; // Zavřít
    ui::Button* Button4; // Diagram

    void Button1Click();
    void Button2Click();
    void Button4Click();
    void TreeView1Expanding(QTreeWidgetItem* item);
    void TreeView1Activated(QTreeWidgetItem* item);

    // The entry the selected item names (a return names the entry it returns to); 0 for none.
    qint64 selectedId() const;

private:
    void setTop(const std::vector<qint64>& ids);
    // Fills an item from the entry; the children are read when it is opened.
    void showEntry(QTreeWidgetItem* item, const tree::Entry& entry);
    void readChildren(QTreeWidgetItem* item);
    // Shows the entry anew wherever it appears, with its children read again where they were open.
    void refreshEntry(qint64 id);

    db::Connection* m_connection;
    EditEntry m_editEntry;
};
