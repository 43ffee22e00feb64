/*
 * Shows entries as a tree that is read from the database piece by piece, as branches are opened.
 * Each item carries its kind, id and link as data in the id column, and the other methods go by
 * these. readChildren() is the centre: it replaces everything below an item with fresh items for
 * the three links and opens again what was open before. An entry that already stands on the path
 * above becomes a return item instead of a branch, so circular links end there. m_quiet counts the
 * operations under way that open items themselves; while it is above zero, expanding() reads
 * nothing.
 */
#include "windows/EntryTree.h"

#include "text/xProcs.h"
#include "tree/EntryReader.h"
#include "ui/BusyCursor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace {

// The id is kept as data as well as text, so code does not depend on what the column shows. An id
// of 0 leaves the column blank.
void setKind(QTreeWidgetItem* item, EntryTree::Kind kind, qint64 id)
{
    item->setData(EntryTree::ColId, EntryTree::KindRole, int(kind));
    item->setData(EntryTree::ColId, EntryTree::IdRole, id);
    item->setText(EntryTree::ColId, id != 0 ? QString::number(id) : QString());
}

// What a screen reader calls the item: its link, then what the link leads to ("Ano: prázdný odkaz",
// "Ne: zpět na 7"); an item at the top by its text alone. Read from the first column, the one the
// focus is on; the link's caption alone would not tell the items apart.
void nameItem(QTreeWidgetItem* item, const QString& what)
{
    // The link caption must already be in place when this runs, or the item is named as if it
    // stood at the top.
    const QString link = item->text(EntryTree::ColLink);
    item->setData(EntryTree::ColLink, Qt::AccessibleTextRole,
                  link.isEmpty() ? what : QStringLiteral("%1: %2").arg(link, what));
}

// A broken link: the id it names, in red.
void showMissing(QTreeWidgetItem* item, qint64 id)
{
    // Only the item itself changes; callers delete any children first, since a missing entry has
    // none.
    setKind(item, EntryTree::Kind::Missing, id);
    item->setText(EntryTree::ColText, QStringLiteral("chybí položka %1").arg(id));
    nameItem(item, item->text(EntryTree::ColText));
    for (int c = 0; c < item->columnCount(); ++c)
        item->setForeground(c, QColor(Qt::red));
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// An item that stands for an entry shown elsewhere: Enter goes there.
void showReturn(QTreeWidgetItem* item, qint64 id, const QString& caption, const QString& text)
{
    setKind(item, EntryTree::Kind::Return, id);
    // The entry's text is filled in last, so a "%1" inside it is not taken for a placeholder.
    // refreshEntry() tells the captions apart by how this string begins.
    item->setText(EntryTree::ColText, QStringLiteral("↩ %1 %2: %3").arg(caption).arg(id).arg(text));
    nameItem(item, QStringLiteral("%1 %2").arg(caption, QString::number(id)));
    item->setForeground(EntryTree::ColText, QColor(Qt::darkGray));
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

} // namespace

// What is open below an item, by the link and the entry of each open child.
struct EntryTree::OpenShape
{
    std::map<std::pair<int, qint64>, OpenShape> open;

    // Copies ids and links rather than item pointers, so the shape outlives the items it was taken
    // from. If entry 7 is open and its first link leads to an open 12, the shape of 7 holds the
    // key (0, 12) with the shape of 12 under it. Closed branches are left out, and so is what was
    // open inside them.
    static OpenShape of(const QTreeWidgetItem* item)
    {
        OpenShape shape;
        for (int i = 0; i < item->childCount(); ++i) {
            const QTreeWidgetItem* c = item->child(i);
            if (c->isExpanded() && kindOf(c) == Kind::Entry)
                shape.open.emplace(std::pair{linkOf(c), idOf(c)}, of(c));
        }
        return shape;
    }
};

EntryTree::EntryTree(db::Connection& connection, QWidget* parent) : QTreeWidget(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("TreeView1"));
    setColumnCount(5);
    setHeaderLabels({QStringLiteral("Odkaz"), QStringLiteral("id"), QStringLiteral("Zvíře"),
                     QStringLiteral("Otázka / odpověď"), QStringLiteral("volat lékaře")});
    // The caption of the first column stays readable however deep the tree: the indentation is
    // narrow, and the column widens with the deepest item shown.
    setIndentation(14);
    // Room for the caption and ten levels of indentation: 150 + 10 * 14 = 290 pixels.
    setColumnWidth(ColLink, 150 + 10 * 14);
    setAccessibleName(QStringLiteral("Strom položek; sloupce Odkaz, id, Zvíře, Otázka / odpověď, volat lékaře"));
    setColumnWidth(ColId, 70);
    setColumnWidth(ColAnimal, 80);
    setColumnWidth(ColText, 460);
    // Rows show a single line of text, so the view can take one row's height for them all instead
    // of measuring each.
    setUniformRowHeights(true);
    // Enter and double-click act on the item (open it, or go to the entry a return names).
    setExpandsOnDoubleClick(false);
}

EntryTree::Kind EntryTree::kindOf(const QTreeWidgetItem* item)
{
    return Kind(item->data(ColId, KindRole).toInt());
}

qint64 EntryTree::idOf(const QTreeWidgetItem* item)
{
    return item->data(ColId, IdRole).toLongLong();
}

int EntryTree::linkOf(const QTreeWidgetItem* item)
{
    return item->data(ColId, LinkRole).toInt();
}

// Fills the top level in the order of the ids given, reading them in batches so that a long list
// can show progress and be cancelled. An id without an entry still gets an item, marked as
// missing. After a cancel the batches already added stay, and no item is made current.
bool EntryTree::setTop(const std::vector<qint64>& ids, QProgressDialog* progress)
{
    clear();
    ui::BusyCursor busy;
    tree::EntryReader reader(m_connection);
    for (std::size_t from = 0; from < ids.size(); from += TopBatch) {
        // The last batch may be shorter: with batches of 100, 250 ids would be read as 100, 100
        // and 50.
        const std::vector<qint64> batch(ids.begin() + qsizetype(from),
                                        ids.begin() + qsizetype(std::min(ids.size(), from + TopBatch)));
        const auto entries = reader.read(batch);
        QList<QTreeWidgetItem*> items;
        for (qint64 id : batch) {
            auto* item = new QTreeWidgetItem;
            // Marks an item that hangs on no link. Without it linkOf() would read 0, which is the
            // first link.
            item->setData(ColId, LinkRole, -1);
            const auto found = entries.find(id);
            if (found == entries.end()) {
                showMissing(item, id);
            } else {
                showEntry(item, found->second);
                // The animal tells the trees apart at the top.
                item->setText(ColAnimal, found->second.animal);
            }
            items.append(item);
        }
        addTopLevelItems(items);
        if (progress) {
            progress->setValue(int(from + batch.size()));
            // Lets the click on the cancel button arrive before it is asked about.
            QApplication::processEvents();
            if (progress->wasCanceled())
                return false;
        }
    }
    if (topLevelItemCount() > 0)
        setCurrentItem(topLevelItem(0));
    return true;
}

// Fills the item from the entry but leaves its children and the animal column alone; callers set
// the animal for items at the top. It also serves to turn an item that was missing back into an
// entry.
void EntryTree::showEntry(QTreeWidgetItem* item, const tree::Entry& entry)
{
    setKind(item, Kind::Entry, entry.id);
    item->setText(ColText, entry.firstLine());
    nameItem(item, entry.firstLine());
    item->setToolTip(ColText, entry.text);
    // The row shows the text's first line; a screen reader is given all of it.
    for (int column = 0; column < columnCount(); ++column)
        item->setData(column, Qt::AccessibleDescriptionRole, entry.text);
    item->setText(ColDoctor, entry.doctor);
    // Clears the red of a missing entry or the grey of a return, so the item takes the normal text
    // colour again.
    for (int c = 0; c < item->columnCount(); ++c)
        item->setData(c, Qt::ForegroundRole, QVariant());
    // Every entry opens: its empty links are where new entries go.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void EntryTree::expanding(QTreeWidgetItem* item)
{
    // Opening an entry always reads it afresh; items opened from code are read there.
    if (m_quiet == 0 && kindOf(item) == Kind::Entry)
        readChildren(item);
}

void EntryTree::readChildren(QTreeWidgetItem* item)
{
    readChildren(item, OpenShape::of(item));
}

// Reads the entry itself first, because it may have been changed or deleted since it was shown. A
// deleted one loses its children and turns into a missing item.
void EntryTree::readChildren(QTreeWidgetItem* item, const OpenShape& shape)
{
    ui::BusyCursor busy;
    const qint64 id = idOf(item);
    auto self = tree::EntryReader(m_connection).read({id});
    if (self.empty()) {
        ++m_quiet;
        qDeleteAll(item->takeChildren());
        showMissing(item, id);
        --m_quiet;
        return;
    }
    readChildren(item, self.begin()->second, shape);
}

void EntryTree::readChildren(QTreeWidgetItem* item, const tree::Entry& entry)
{
    readChildren(item, entry, OpenShape::of(item));
}

// The shape has to be taken before this runs, as the children it describes are deleted here; the
// reference must stay valid to the end, since reopen points into it.
void EntryTree::readChildren(QTreeWidgetItem* item, const tree::Entry& entry, const OpenShape& shape)
{
    // Without this, setExpanded() below could come back through expanding() and read the item a
    // second time. It is a count and not a flag because calls nest, here and from expandAll(), and
    // the destructor lowers it even when a read throws.
    ++m_quiet;
    struct Quiet
    {
        int& count;
        ~Quiet() { --count; }
    } quiet{m_quiet};
    const bool wasOpen = item->isExpanded();
    qDeleteAll(item->takeChildren());
    showEntry(item, entry);

    // The item's own id is on the path too, so an entry that links to itself is shown as a return.
    std::vector<qint64> path;
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        path.push_back(idOf(p));
    std::vector<qint64> wanted;
    for (tree::Link link : tree::allLinks)
        if (entry.link(link) != 0)
            wanted.push_back(entry.link(link));
    // One read for all the links; empty ones are not asked for.
    const auto children = tree::EntryReader(m_connection).read(wanted);

    std::vector<std::pair<QTreeWidgetItem*, const OpenShape*>> reopen;
    for (tree::Link link : tree::allLinks) {
        const qint64 target = entry.link(link);
        auto* child = new QTreeWidgetItem(item);
        // Set before the kind is decided, because nameItem() builds the accessible name from it.
        child->setText(ColLink, tree::linkCaption(link));
        child->setData(ColId, LinkRole, int(link));
        const auto found = children.find(target);
        // The order of the cases matters: a 0 is an empty link rather than a missing entry, and
        // only an entry that was found can be a return. With 7 leading to 12 and 12 back to 7,
        // reading 12 gives the path 12, 7, and its link to 7 becomes a return.
        if (target == 0) {
            setKind(child, Kind::Empty, 0);
            child->setText(ColText, QStringLiteral("(prázdný odkaz)"));
            nameItem(child, QStringLiteral("prázdný odkaz"));
            child->setForeground(ColLink, QColor(Qt::darkGray));
            child->setForeground(ColText, QColor(Qt::darkGray));
            child->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        } else if (found == children.end()) {
            showMissing(child, target);
        } else if (std::find(path.begin(), path.end(), target) != path.end()) {
            showReturn(child, target, QStringLiteral("zpět na"), found->second.firstLine(60));
        } else {
            showEntry(child, found->second);
            if (const auto below = shape.open.find({int(link), target}); below != shape.open.end())
                reopen.emplace_back(child, &below->second);
        }
    }
    item->setExpanded(wasOpen);
    // Opening again waits until all three children stand. The recursion goes no deeper than the
    // old shape; a branch whose link now leads to another entry finds no match and stays closed.
    for (const auto& [child, below] : reopen) {
        readChildren(child, *below);
        child->setExpanded(true);
    }
}

void EntryTree::activate(QTreeWidgetItem* item)
{
    switch (kindOf(item)) {
    case Kind::Entry:
        // Outside a quiet operation, opening leads to expanding(), which reads the children.
        item->setExpanded(!item->isExpanded());
        break;
    case Kind::Return: {
        // Back to the entry of that id on the path above, or else to where it is open in the tree.
        QTreeWidgetItem* target = nullptr;
        // The nearest entry above with this id wins, which is where a return made by
        // readChildren() points.
        for (QTreeWidgetItem* p = item->parent(); p && !target; p = p->parent())
            if (idOf(p) == idOf(item))
                target = p;
        // A return made by expandAll() stands for an entry in another branch, so the whole tree is
        // searched for an open item. If that one has been closed since, nothing happens.
        for (QTreeWidgetItemIterator it(this); *it && !target; ++it)
            if (kindOf(*it) == Kind::Entry && idOf(*it) == idOf(item) && (*it)->isExpanded())
                target = *it;
        if (target) {
            setCurrentItem(target);
            scrollToItem(target);
        }
        break;
    }
    case Kind::Missing:
    case Kind::Empty:
        break;
    }
}

// Opens everything below the item, up to ExpandAllCap entries, each entry just once. No value
// means there was nothing to open; a null string, that all was opened; any other text tells the
// user why it stopped early.
std::optional<QString> EntryTree::expandAll(QTreeWidgetItem* item)
{
    if (!item || kindOf(item) != Kind::Entry)
        return std::nullopt;
    QProgressDialog progress(QStringLiteral("Otevírám větve…"), QStringLiteral("Přerušit"), 0, ExpandAllCap, window());
    progress.setWindowTitle(QStringLiteral("Strom"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ui::BusyCursor busy;

    // Breadth first, so that an entry opens where it is nearest the top; met again, it is a return.
    std::set<qint64> opened;
    // If 1 leads to 2 and 3, and 2 also leads to 3, the queue runs 2, 3 and then the 3 below 2.
    // The 3 directly below 1 is opened, and the later one becomes a return to it.
    std::deque<QTreeWidgetItem*> queue{item};
    bool capped = false;
    bool cancelled = false;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // The items are read by this loop, so expanding() must not read them again when they open.
    ++m_quiet;
    struct Quiet
    {
        int& count;
        ~Quiet() { --count; }
    } quiet{m_quiet};
    while (!queue.empty()) {
        QTreeWidgetItem* it = queue.front();
        queue.pop_front();
        if (kindOf(it) != Kind::Entry)
            continue;
        const qint64 id = idOf(it);
        // The queue holds none of the children deleted here: they join it only after their parent
        // has been opened, and this item never gets that far.
        if (opened.count(id)) {
            ++m_quiet;
            qDeleteAll(it->takeChildren());
            --m_quiet;
            showReturn(it, id, QStringLiteral("viz"), it->text(ColText));
            continue;
        }
        // Comes after the check for entries already opened, so repeated ones still become returns
        // at the cap. Only a further unopened entry in the queue counts as capped; a tree of
        // exactly that size ends normally.
        if (int(opened.size()) == ExpandAllCap) {
            capped = true;
            break;
        }
        opened.insert(id);
        // A branch that is already open is not read again, but it counts towards the cap and its
        // children are still searched.
        if (!it->isExpanded()) {
            readChildren(it);
            it->setExpanded(true);
        }
        for (int i = 0; i < it->childCount(); ++i)
            queue.push_back(it->child(i));
        // Each round of events lays out and paints the whole tree again: after every entry, that
        // costs more than reading the entries.
        if (sinceEvents.elapsed() < 50)
            continue;
        progress.setValue(int(opened.size()));
        QApplication::processEvents();
        sinceEvents.restart();
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
    }
    progress.reset();
    if (cancelled)
        return QStringLiteral("Otevírání přerušeno: %1.")
            .arg(xProcs::czechPlural(qint64(opened.size()), QStringLiteral("otevřena %1 položka"),
                                     QStringLiteral("otevřeny %1 položky"), QStringLiteral("otevřeno %1 položek")));
    if (capped)
        return QStringLiteral("Otevřeno prvních %1 položek; další větve otevřete jednotlivě.").arg(ExpandAllCap);
    return QString();
}

// Reads again the first TopBatch items at the top, with what is open below them; those further
// down stay as they are.
void EntryTree::reload()
{
    ui::BusyCursor busy;
    std::vector<qint64> ids;
    for (int i = 0; i < TopBatch && i < topLevelItemCount(); ++i)
        ids.push_back(idOf(topLevelItem(i)));
    const auto entries = tree::EntryReader(m_connection).read(ids);
    for (int i = 0; i < int(ids.size()); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const auto found = entries.find(ids[std::size_t(i)]);
        // The item stays in its place, marked as missing, so positions at the top do not shift.
        // Should the entry exist again at a later reload, the same item turns back into it.
        if (found == entries.end()) {
            ++m_quiet;
            qDeleteAll(item->takeChildren());
            --m_quiet;
            showMissing(item, ids[std::size_t(i)]);
            continue;
        }
        item->setText(ColAnimal, found->second.animal);
        // A closed item that was read before has its children replaced as well, so no old ones
        // remain under it. One that was never opened needs only its own row.
        if (item->isExpanded() || item->childCount() > 0)
            readChildren(item, found->second);
        else
            showEntry(item, found->second);
    }
}

// A return counts as the entry it names; an empty or missing link gives 0, as does no current
// item.
qint64 EntryTree::selectedId() const
{
    const QTreeWidgetItem* item = currentItem();
    return item && (kindOf(item) == Kind::Entry || kindOf(item) == Kind::Return) ? idOf(item) : 0;
}

// Works for empty, missing and return items too, since it names the place in the parent and not
// what hangs there. Items at the top have no such place.
std::optional<std::pair<qint64, tree::Link>> EntryTree::selectedLink() const
{
    const QTreeWidgetItem* item = currentItem();
    if (!item || !item->parent() || linkOf(item) < 0)
        return std::nullopt;
    return std::pair{idOf(item->parent()), tree::Link(linkOf(item))};
}

// An entry can stand in several places; the first open one in tree order is taken, because only an
// open one has its links in view. When none is open, the selection stays as it was.
void EntryTree::selectLink(qint64 parent, tree::Link link)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* p = *it;
        if (kindOf(p) == Kind::Entry && idOf(p) == parent && p->isExpanded())
            for (int i = 0; i < p->childCount(); ++i)
                if (linkOf(p->child(i)) == int(link)) {
                    setCurrentItem(p->child(i));
                    scrollToItem(p->child(i));
                    return;
                }
    }
}

void EntryTree::refreshEntry(qint64 id)
{
    // An item below another one of the entry is read again with it, so it is left out here: reading
    // the one above replaces it.
    std::vector<QTreeWidgetItem*> items;
    // The iterator meets a parent before its children, so an item above is already in the list
    // when those below it are tested. With 7 open to 12 and 12 showing a return to 7, only the
    // upper 7 is kept. This also means no pointer in the list is deleted while an earlier one is
    // read again.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((kindOf(*it) != Kind::Entry && kindOf(*it) != Kind::Return) || idOf(*it) != id)
            continue;
        bool below = false;
        for (QTreeWidgetItem* p = (*it)->parent(); p && !below; p = p->parent())
            below = std::find(items.begin(), items.end(), p) != items.end();
        if (!below)
            items.push_back(*it);
    }
    const auto entries = tree::EntryReader(m_connection).read({id});
    for (QTreeWidgetItem* item : items) {
        if (entries.empty()) {
            ++m_quiet;
            qDeleteAll(item->takeChildren());
            --m_quiet;
            showMissing(item, id);
            continue;
        }
        if (kindOf(item) == Kind::Return) {
            // Both sorts of return have the same kind, so the caption is recovered from the text
            // showReturn() wrote, such as "↩ zpět na 7: …". A change to that format has to be made
            // here too.
            const bool back = item->text(ColText).startsWith(QStringLiteral("↩ zpět"));
            showReturn(item, id, back ? QStringLiteral("zpět na") : QStringLiteral("viz"),
                       entries.begin()->second.firstLine(60));
        } else if (item->isExpanded() || item->childCount() > 0) {
            readChildren(item, entries.begin()->second);
        } else {
            showEntry(item, entries.begin()->second);
        }
        // showEntry() leaves the animal out, so items at the top get it here.
        if (!item->parent())
            item->setText(ColAnimal, entries.begin()->second.animal);
    }
}
