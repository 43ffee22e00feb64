#include "windows/strom.h"

#include "tree/EntryReader.h"
#include "tree/LinkReader.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/Handler.h"
#include "windows/diagram.h"
#include "windows/vyzkouset.h"

#include <QApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include <QTreeWidget>

namespace {

TFstrom::Kind kindOf(const QTreeWidgetItem* item)
{
    return TFstrom::Kind(item->data(TFstrom::ColId, TFstrom::KindRole).toInt());
}

qint64 idOf(const QTreeWidgetItem* item)
{
    return item->data(TFstrom::ColId, TFstrom::IdRole).toLongLong();
}

void setKind(QTreeWidgetItem* item, TFstrom::Kind kind, qint64 id)
{
    item->setData(TFstrom::ColId, TFstrom::KindRole, int(kind));
    item->setData(TFstrom::ColId, TFstrom::IdRole, id);
    item->setText(TFstrom::ColId, QString::number(id));
}

// A broken link: the id it names, in red.
void showMissing(QTreeWidgetItem* item, qint64 id)
{
    setKind(item, TFstrom::Kind::Missing, id);
    item->setText(TFstrom::ColText, QStringLiteral("chybí položka %1").arg(id));
    for (int c = 0; c < item->columnCount(); ++c)
        item->setForeground(c, QColor(Qt::red));
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

} // namespace

TFstrom::TFstrom(db::Connection* connection, QWidget* parent) : ui::ModalForm(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Fstrom"));
    setWindowTitle(QStringLiteral("Strom"));
    resize(900, 520);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setColumnCount(5);
    TreeView1->setHeaderLabels({QStringLiteral("Odkaz"), QStringLiteral("id"), QStringLiteral("Zvíře"),
                                QStringLiteral("Otázka / odpověď"), QStringLiteral("volat lékaře")});
    TreeView1->setGeometry(0, 0, 900, 470);
    TreeView1->setColumnWidth(ColLink, 150);
    TreeView1->setColumnWidth(ColId, 70);
    TreeView1->setColumnWidth(ColAnimal, 80);
    TreeView1->setColumnWidth(ColText, 500);
    TreeView1->setUniformRowHeights(true);
    // Enter and double-click act on the item (open it, or go to the entry a return names).
    TreeView1->setExpandsOnDoubleClick(false);

    Button1 = new ui::Button(QStringLiteral("Opravit"), this);
    Button1->setGeometry(25, 482, 75, 25);
    Button2 = new ui::Button(QStringLiteral("Vyzkoušet"), this);
    Button2->setGeometry(115, 482, 75, 25);
    Button4 = new ui::Button(QStringLiteral("Diagram"), this);
    Button4->setGeometry(205, 482, 75, 25);
    Button3 = new ui::Button(QStringLiteral("Zavřít"), this);
    Button3->setGeometry(800, 482, 75, 25);

    connect(TreeView1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { ui::handler([this, item] { TreeView1Expanding(item); })(); });
    connect(TreeView1, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ui::handler([this, item] { TreeView1Activated(item); })(); });
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button1Click));
    connect(Button2, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button2Click));
    connect(Button4, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button4Click));
    connect(Button3, &QPushButton::clicked, this, [this] { Close(); });
}

TFstrom::~TFstrom() = default;

void TFstrom::ShowOn(const std::vector<qint64>& ids)
{
    setTop(ids);
    ShowModal();
}

bool TFstrom::ShowOnRoots()
{
    QProgressDialog progress(QStringLiteral("Čtu odkazy všech položek…"), QStringLiteral("Přerušit"), 0, 1000,
                             parentWidget());
    progress.setWindowTitle(QStringLiteral("Strom od kořenů"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    tree::LinkReader reader(*m_connection);
    reader.setProgress([&progress](double share) {
        progress.setValue(int(share * 999));
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    const auto report = reader.check();
    progress.reset();
    if (!report)
        return false;
    ShowOn(report->roots);
    return true;
}

void TFstrom::setTop(const std::vector<qint64>& ids)
{
    TreeView1->clear();
    ui::BusyCursor busy;
    const auto entries = tree::EntryReader(*m_connection).read(ids);
    for (qint64 id : ids) {
        auto* item = new QTreeWidgetItem(TreeView1);
        const auto found = entries.find(id);
        if (found == entries.end()) {
            showMissing(item, id);
            continue;
        }
        showEntry(item, found->second);
        // The animal tells the trees apart at the top.
        item->setText(ColAnimal, found->second.animal);
    }
    if (TreeView1->topLevelItemCount() > 0)
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TFstrom::showEntry(QTreeWidgetItem* item, const tree::Entry& entry)
{
    setKind(item, Kind::Entry, entry.id);
    item->setText(ColText, entry.firstLine());
    item->setToolTip(ColText, entry.text);
    item->setText(ColDoctor, entry.doctor);
    item->setChildIndicatorPolicy(entry.isLeaf() ? QTreeWidgetItem::DontShowIndicator : QTreeWidgetItem::ShowIndicator);
}

void TFstrom::TreeView1Expanding(QTreeWidgetItem* item)
{
    if (kindOf(item) == Kind::Entry && item->childCount() == 0)
        readChildren(item);
}

void TFstrom::readChildren(QTreeWidgetItem* item)
{
    ui::BusyCursor busy;
    // The entry itself is read again with its children, so that its links are the server's.
    const qint64 id = idOf(item);
    auto self = tree::EntryReader(*m_connection).read({id});
    if (self.empty()) {
        showMissing(item, id);
        return;
    }
    const tree::Entry& entry = self.begin()->second;
    showEntry(item, entry);

    std::vector<qint64> path;
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        path.push_back(idOf(p));
    std::vector<qint64> wanted;
    for (tree::Link link : tree::allLinks)
        if (entry.link(link) != 0)
            wanted.push_back(entry.link(link));
    const auto children = tree::EntryReader(*m_connection).read(wanted);

    for (tree::Link link : tree::allLinks) {
        const qint64 target = entry.link(link);
        if (target == 0)
            continue;
        auto* child = new QTreeWidgetItem(item);
        child->setText(ColLink, tree::linkCaption(link));
        const auto found = children.find(target);
        if (found == children.end()) {
            showMissing(child, target);
        } else if (std::find(path.begin(), path.end(), target) != path.end()) {
            setKind(child, Kind::Return, target);
            child->setText(ColText, QStringLiteral("↩ zpět na %1: %2").arg(target).arg(found->second.firstLine(60)));
            child->setForeground(ColText, QColor(Qt::darkGray));
            child->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        } else {
            showEntry(child, found->second);
        }
    }
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void TFstrom::TreeView1Activated(QTreeWidgetItem* item)
{
    switch (kindOf(item)) {
    case Kind::Entry:
        item->setExpanded(!item->isExpanded());
        break;
    case Kind::Return:
        // Back to the entry of that id on the path above.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            if (idOf(p) == idOf(item)) {
                TreeView1->setCurrentItem(p);
                TreeView1->scrollToItem(p);
                break;
            }
        break;
    case Kind::Missing:
        break;
    }
}

qint64 TFstrom::selectedId() const
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    return item && kindOf(item) != Kind::Missing ? idOf(item) : 0;
}

void TFstrom::Button1Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    if (m_editEntry && m_editEntry(id))
        refreshEntry(id);
}

void TFstrom::Button2Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    TFvyzkouset walk(m_connection, this);
    walk.ShowFrom(id);
}

void TFstrom::Button4Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    TFdiagram diagram(m_connection, this);
    diagram.ShowFrom(id);
}

void TFstrom::refreshEntry(qint64 id)
{
    std::vector<QTreeWidgetItem*> items;
    std::vector<QTreeWidgetItem*> open{TreeView1->invisibleRootItem()};
    while (!open.empty()) {
        QTreeWidgetItem* p = open.back();
        open.pop_back();
        for (int i = 0; i < p->childCount(); ++i) {
            QTreeWidgetItem* c = p->child(i);
            if (kindOf(c) == Kind::Entry && idOf(c) == id)
                items.push_back(c);
            open.push_back(c);
        }
    }
    const auto entries = tree::EntryReader(*m_connection).read({id});
    for (QTreeWidgetItem* item : items) {
        if (entries.empty()) {
            qDeleteAll(item->takeChildren());
            showMissing(item, id);
            continue;
        }
        const bool wasOpen = item->isExpanded();
        const bool wasRead = item->childCount() > 0;
        item->setExpanded(false);
        qDeleteAll(item->takeChildren());
        showEntry(item, entries.begin()->second);
        if (wasRead || wasOpen)
            readChildren(item);
        item->setExpanded(wasOpen);
    }
}
