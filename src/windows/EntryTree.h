#pragma once

#include "tree/Entry.h"

#include <QTreeWidget>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

class QProgressDialog;

namespace db {
class Connection;
}

// The knowledge base as a tree of items: given entries at the top, each entry's "Ano", "Ne" and
// "Nevím" links below it, read afresh whenever the entry is opened. An entry already on the path is
// shown as a return to it and is not opened again, so a loop cannot run away.
class EntryTree final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryTree)

public:
    explicit EntryTree(db::Connection& connection, QWidget* parent = nullptr);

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

    static Kind kindOf(const QTreeWidgetItem* item);
    static qint64 idOf(const QTreeWidgetItem* item);
    static int linkOf(const QTreeWidgetItem* item);

    // Adds the entries at the top, a batch at a time; false when `progress` was cancelled.
    bool setTop(const std::vector<qint64>& ids, QProgressDialog* progress);
    // An item opens: an entry opened by the user is read afresh.
    void expanding(QTreeWidgetItem* item);
    // Enter or a double-click: an entry opens or closes, a return goes to its entry.
    void activate(QTreeWidgetItem* item);
    // Opens every entry below the item once, up to ExpandAllCap of them; an entry met again is shown
    // as a return to where it is open. Returns what to tell of it (empty when all opened), none when
    // the item is no entry.
    std::optional<QString> expandAll(QTreeWidgetItem* item);
    // Reads the entries at the top again, keeping what is open.
    void reload();
    // Shows the entry anew wherever it appears, with its children read again where they were open.
    void refreshEntry(qint64 id);

    // The entry the selected item names (a return names the entry it returns to); 0 for none.
    qint64 selectedId() const;
    // The selected item's link: the entry it belongs to and which link; none at the top.
    std::optional<std::pair<qint64, tree::Link>> selectedLink() const;
    // Selects the child of the entry item `parent` (the first shown) that stands for `link`.
    void selectLink(qint64 parent, tree::Link link);

private:
    // Fills an item from the entry.
    void showEntry(QTreeWidgetItem* item, const tree::Entry& entry);
    // Reads the entry and its links again and replaces the item's children; children that were open
    // are read and opened again.
    struct OpenShape;
    void readChildren(QTreeWidgetItem* item);
    void readChildren(QTreeWidgetItem* item, const OpenShape& shape);
    void readChildren(QTreeWidgetItem* item, const tree::Entry& entry);
    void readChildren(QTreeWidgetItem* item, const tree::Entry& entry, const OpenShape& shape);

    db::Connection& m_connection;
    int m_quiet = 0; // opening items from code: the expand handler waits
};
