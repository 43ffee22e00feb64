#include "windows/strom.h"

#include "db/Error.h"
#include "schema/Schema.h"
#include "tree/EntryReader.h"
#include "tree/EntryRow.h"
#include "tree/EntryWriter.h"
#include "tree/LinkReader.h"
#include "tree/Referrers.h"
#include "ui/BusyCursor.h"
#include "ui/Button.h"
#include "ui/Handler.h"
#include "ui/LineBreaks.h"
#include "ui/MessageBoxes.h"
#include "ui/ScreenFit.h"
#include "ui/ShownText.h"
#include "windows/diagram.h"
#include "windows/historie.h"
#include "windows/novapolozka.h"
#include "windows/odkaz.h"
#include "windows/vyzkouset.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <deque>
#include <map>
#include <set>

namespace {

TFstrom::Kind kindOf(const QTreeWidgetItem* item)
{
    return TFstrom::Kind(item->data(TFstrom::ColId, TFstrom::KindRole).toInt());
}

qint64 idOf(const QTreeWidgetItem* item)
{
    return item->data(TFstrom::ColId, TFstrom::IdRole).toLongLong();
}

int linkOf(const QTreeWidgetItem* item)
{
    return item->data(TFstrom::ColId, TFstrom::LinkRole).toInt();
}

void setKind(QTreeWidgetItem* item, TFstrom::Kind kind, qint64 id)
{
    item->setData(TFstrom::ColId, TFstrom::KindRole, int(kind));
    item->setData(TFstrom::ColId, TFstrom::IdRole, id);
    item->setText(TFstrom::ColId, id != 0 ? QString::number(id) : QString());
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

// An item that stands for an entry shown elsewhere: Enter goes there.
void showReturn(QTreeWidgetItem* item, qint64 id, const QString& caption, const QString& text)
{
    setKind(item, TFstrom::Kind::Return, id);
    item->setText(TFstrom::ColText, QStringLiteral("↩ %1 %2: %3").arg(caption).arg(id).arg(text));
    item->setForeground(TFstrom::ColText, QColor(Qt::darkGray));
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

QLineEdit* linkEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), edit));
    return edit;
}

} // namespace

// What is open below an item, by the link and the entry of each open child.
struct TFstrom::OpenShape
{
    std::map<std::pair<int, qint64>, OpenShape> open;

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

TFstrom::TFstrom(db::Connection* connection, QWidget* parent)
    : ui::ModalForm(parent), m_connection(connection), m_writer(std::make_unique<tree::EntryWriter>(*connection))
{
    setObjectName(QStringLiteral("Fstrom"));
    setWindowTitle(QStringLiteral("Strom"));
    // As large as a small screen holds, and within it.
    ui::ScreenFit::fit(this, QSize(1000, 560), ui::ScreenFit::Placement::WindowSystem);
    setSizeGripEnabled(true);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setColumnCount(5);
    TreeView1->setHeaderLabels({QStringLiteral("Odkaz"), QStringLiteral("id"), QStringLiteral("Zvíře"),
                                QStringLiteral("Otázka / odpověď"), QStringLiteral("volat lékaře")});
    // The caption of the first column stays readable however deep the tree: the indentation is
    // narrow, and the column widens with the deepest item shown.
    TreeView1->setIndentation(14);
    TreeView1->setColumnWidth(ColLink, 150 + 10 * 14);
    TreeView1->setAccessibleName(
        QStringLiteral("Strom položek; sloupce Odkaz, id, Zvíře, Otázka / odpověď, volat lékaře"));
    TreeView1->setColumnWidth(ColId, 70);
    TreeView1->setColumnWidth(ColAnimal, 80);
    TreeView1->setColumnWidth(ColText, 460);
    TreeView1->setUniformRowHeights(true);
    // Enter and double-click act on the item (open it, or go to the entry a return names).
    TreeView1->setExpandsOnDoubleClick(false);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label2 = new QLabel(Panel1);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    CheckBox1 = new QCheckBox(QStringLiteral("volat lékaře"), Panel1);
    Edit2 = linkEdit(Panel1, QStringLiteral("Edit2"));
    Edit3 = linkEdit(Panel1, QStringLiteral("Edit3"));
    Edit4 = linkEdit(Panel1, QStringLiteral("Edit4"));
    Button10 = new ui::Button(QStringLiteral("Uložit"), Panel1);
    Button11 = new ui::Button(QStringLiteral("Zpět"), Panel1);
    {
        auto* form = new QFormLayout;
        auto row = [&](const QString& caption, QWidget* field) {
            auto* label = new QLabel(caption, Panel1);
            label->setBuddy(field);
            form->addRow(label, field);
            field->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        };
        row(QStringLiteral("&Text:"), Memo1);
        row(QStringLiteral("&Zvíře:"), Edit1);
        form->addRow(QString(), CheckBox1);
        row(QStringLiteral("&Ano:"), Edit2);
        row(QStringLiteral("&Ne:"), Edit3);
        row(QStringLiteral("Nev&ím:"), Edit4);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(Button10);
        buttons->addWidget(Button11);
        auto* layout = new QVBoxLayout(Panel1);
        layout->setContentsMargins(6, 0, 0, 0);
        layout->addWidget(Label2);
        layout->addLayout(form, 1);
        layout->addLayout(buttons);
    }
    Panel1->hide();

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(TreeView1);
    splitter->addWidget(Panel1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    Button1 = new ui::Button(QStringLiteral("Opravit"), this);
    Button2 = new ui::Button(QStringLiteral("Vyzkoušet"), this);
    Button4 = new ui::Button(QStringLiteral("Diagram"), this);
    Button5 = new ui::Button(QStringLiteral("Nová položka"), this);
    Button6 = new ui::Button(QStringLiteral("Změnit odkaz"), this);
    Button7 = new ui::Button(QStringLiteral("Zrušit odkaz"), this);
    Button8 = new ui::Button(QStringLiteral("Upravit"), this);
    Button9 = new ui::Button(QStringLiteral("Smazat"), this);
    Button12 = new ui::Button(QStringLiteral("Historie"), this);
    Button3 = new ui::Button(QStringLiteral("Zavřít"), this);
    ButtonRow = new QHBoxLayout;
    for (ui::Button* b : {Button1, Button2, Button4, Button12, Button5, Button6, Button7, Button8, Button9})
        ButtonRow->addWidget(b);
    ButtonRow->addStretch();
    ButtonRow->addWidget(Button3);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(Label1);
    layout->addLayout(ButtonRow);

    // The keys of the commands, while the tree has the focus.
    auto shortcut = [this](const QKeySequence& keys, void (TFstrom::*command)()) {
        auto* s = new QShortcut(keys, TreeView1, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, ui::handler(this, command));
    };
    shortcut(QKeySequence(Qt::Key_Insert), &TFstrom::Button5Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &TFstrom::Button6Click);
    shortcut(QKeySequence(Qt::Key_Delete), &TFstrom::Button7Click);
    shortcut(QKeySequence(Qt::Key_F2), &TFstrom::Button8Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), &TFstrom::Button9Click);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, ui::handler(this, &TFstrom::reload));
    TreeView1->installEventFilter(this);

    connect(TreeView1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { ui::handler([this, item] { TreeView1Expanding(item); })(); });
    connect(TreeView1, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ui::handler([this, item] { TreeView1Activated(item); })(); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button1Click));
    connect(Button2, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button2Click));
    connect(Button4, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button4Click));
    connect(Button5, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button5Click));
    connect(Button6, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button6Click));
    connect(Button7, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button7Click));
    connect(Button8, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button8Click));
    connect(Button9, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button9Click));
    connect(Button10, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button10Click));
    connect(Button11, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button11Click));
    connect(Button12, &QPushButton::clicked, this, ui::handler(this, &TFstrom::Button12Click));
    connect(Button3, &QPushButton::clicked, this, [this] { Close(); });
    updateButtons();
}

TFstrom::~TFstrom() = default;

bool TFstrom::ShowOn(const std::vector<qint64>& ids)
{
    if (ids.size() > std::size_t(TopBatch)) {
        QProgressDialog progress(QStringLiteral("Čtu položky…"), QStringLiteral("Přerušit"), 0, int(ids.size()),
                                 parentWidget());
        progress.setWindowTitle(QStringLiteral("Strom"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        if (!setTop(ids, &progress))
            return false;
    } else if (!setTop(ids, nullptr)) {
        return false;
    }
    ShowModal();
    return true;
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
    if (!report)
        return false;
    // The roots are read in their turn, counted as they come: the bar never waits at its end.
    progress.setLabelText(QStringLiteral("Čtu kořeny (%1)…").arg(report->roots.size()));
    progress.setRange(0, int(report->roots.size()));
    progress.setValue(0);
    QApplication::processEvents();
    if (progress.wasCanceled() || !setTop(report->roots, &progress))
        return false;
    progress.reset();
    ShowModal();
    return true;
}

bool TFstrom::setTop(const std::vector<qint64>& ids, QProgressDialog* progress)
{
    TreeView1->clear();
    ui::BusyCursor busy;
    tree::EntryReader reader(*m_connection);
    for (std::size_t from = 0; from < ids.size(); from += TopBatch) {
        const std::vector<qint64> batch(ids.begin() + qsizetype(from),
                                        ids.begin() + qsizetype(std::min(ids.size(), from + TopBatch)));
        const auto entries = reader.read(batch);
        QList<QTreeWidgetItem*> items;
        for (qint64 id : batch) {
            auto* item = new QTreeWidgetItem;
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
        TreeView1->addTopLevelItems(items);
        if (progress) {
            progress->setValue(int(from + batch.size()));
            QApplication::processEvents();
            if (progress->wasCanceled())
                return false;
        }
    }
    if (TreeView1->topLevelItemCount() > 0)
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    return true;
}

void TFstrom::showEntry(QTreeWidgetItem* item, const tree::Entry& entry)
{
    setKind(item, Kind::Entry, entry.id);
    item->setText(ColText, entry.firstLine());
    item->setToolTip(ColText, entry.text);
    // The row shows the text's first line; a screen reader is given all of it.
    for (int column = 0; column < TreeView1->columnCount(); ++column)
        item->setData(column, Qt::AccessibleDescriptionRole, entry.text);
    item->setText(ColDoctor, entry.doctor);
    for (int c = 0; c < item->columnCount(); ++c)
        item->setData(c, Qt::ForegroundRole, QVariant());
    // Every entry opens: its empty links are where new entries go.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void TFstrom::TreeView1Expanding(QTreeWidgetItem* item)
{
    // Opening an entry always reads it afresh; items opened from code are read there.
    if (m_quiet == 0 && kindOf(item) == Kind::Entry)
        readChildren(item);
}

void TFstrom::readChildren(QTreeWidgetItem* item)
{
    readChildren(item, OpenShape::of(item));
}

void TFstrom::readChildren(QTreeWidgetItem* item, const OpenShape& shape)
{
    ui::BusyCursor busy;
    const qint64 id = idOf(item);
    auto self = tree::EntryReader(*m_connection).read({id});
    if (self.empty()) {
        ++m_quiet;
        qDeleteAll(item->takeChildren());
        showMissing(item, id);
        --m_quiet;
        return;
    }
    readChildren(item, self.begin()->second, shape);
}

void TFstrom::readChildren(QTreeWidgetItem* item, const tree::Entry& entry)
{
    readChildren(item, entry, OpenShape::of(item));
}

void TFstrom::readChildren(QTreeWidgetItem* item, const tree::Entry& entry, const OpenShape& shape)
{
    ++m_quiet;
    struct Quiet
    {
        int& count;
        ~Quiet() { --count; }
    } quiet{m_quiet};
    const bool wasOpen = item->isExpanded();
    qDeleteAll(item->takeChildren());
    showEntry(item, entry);

    std::vector<qint64> path;
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        path.push_back(idOf(p));
    std::vector<qint64> wanted;
    for (tree::Link link : tree::allLinks)
        if (entry.link(link) != 0)
            wanted.push_back(entry.link(link));
    const auto children = tree::EntryReader(*m_connection).read(wanted);

    std::vector<std::pair<QTreeWidgetItem*, const OpenShape*>> reopen;
    for (tree::Link link : tree::allLinks) {
        const qint64 target = entry.link(link);
        auto* child = new QTreeWidgetItem(item);
        child->setText(ColLink, tree::linkCaption(link));
        child->setData(ColId, LinkRole, int(link));
        const auto found = children.find(target);
        if (target == 0) {
            setKind(child, Kind::Empty, 0);
            child->setText(ColText, QStringLiteral("(prázdný odkaz)"));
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
    for (const auto& [child, below] : reopen) {
        readChildren(child, *below);
        child->setExpanded(true);
    }
}

void TFstrom::TreeView1Activated(QTreeWidgetItem* item)
{
    switch (kindOf(item)) {
    case Kind::Entry:
        item->setExpanded(!item->isExpanded());
        break;
    case Kind::Return: {
        // Back to the entry of that id on the path above, or else to where it is open in the tree.
        QTreeWidgetItem* target = nullptr;
        for (QTreeWidgetItem* p = item->parent(); p && !target; p = p->parent())
            if (idOf(p) == idOf(item))
                target = p;
        for (QTreeWidgetItemIterator it(TreeView1); *it && !target; ++it)
            if (kindOf(*it) == Kind::Entry && idOf(*it) == idOf(item) && (*it)->isExpanded())
                target = *it;
        if (target) {
            TreeView1->setCurrentItem(target);
            TreeView1->scrollToItem(target);
        }
        break;
    }
    case Kind::Missing:
    case Kind::Empty:
        break;
    }
}

void TFstrom::expandAll(QTreeWidgetItem* item)
{
    if (!item || kindOf(item) != Kind::Entry)
        return;
    QProgressDialog progress(QStringLiteral("Otevírám větve…"), QStringLiteral("Přerušit"), 0, ExpandAllCap, this);
    progress.setWindowTitle(QStringLiteral("Strom"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ui::BusyCursor busy;

    // Breadth first, so that an entry opens where it is nearest the top; met again, it is a return.
    std::set<qint64> opened;
    std::deque<QTreeWidgetItem*> queue{item};
    bool capped = false;
    bool cancelled = false;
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
        if (opened.count(id)) {
            ++m_quiet;
            qDeleteAll(it->takeChildren());
            --m_quiet;
            showReturn(it, id, QStringLiteral("viz"), it->text(ColText));
            continue;
        }
        if (int(opened.size()) == ExpandAllCap) {
            capped = true;
            break;
        }
        opened.insert(id);
        if (!it->isExpanded()) {
            readChildren(it);
            it->setExpanded(true);
        }
        for (int i = 0; i < it->childCount(); ++i)
            queue.push_back(it->child(i));
        progress.setValue(int(opened.size()));
        QApplication::processEvents();
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
    }
    progress.reset();
    if (cancelled)
        Label1->setText(QStringLiteral("Otevírání přerušeno: otevřeno %1 položek.").arg(opened.size()));
    else if (capped)
        Label1->setText(
            QStringLiteral("Otevřeno prvních %1 položek; další větve otevřete jednotlivě.").arg(ExpandAllCap));
    else
        Label1->clear();
}

void TFstrom::reload()
{
    ui::BusyCursor busy;
    std::vector<qint64> ids;
    for (int i = 0; i < TopBatch && i < TreeView1->topLevelItemCount(); ++i)
        ids.push_back(idOf(TreeView1->topLevelItem(i)));
    const auto entries = tree::EntryReader(*m_connection).read(ids);
    for (int i = 0; i < int(ids.size()); ++i) {
        QTreeWidgetItem* item = TreeView1->topLevelItem(i);
        const auto found = entries.find(ids[std::size_t(i)]);
        if (found == entries.end()) {
            ++m_quiet;
            qDeleteAll(item->takeChildren());
            --m_quiet;
            showMissing(item, ids[std::size_t(i)]);
            continue;
        }
        item->setText(ColAnimal, found->second.animal);
        if (item->isExpanded() || item->childCount() > 0)
            readChildren(item, found->second);
        else
            showEntry(item, found->second);
    }
    Label1->clear();
    updateButtons();
}

qint64 TFstrom::selectedId() const
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    return item && (kindOf(item) == Kind::Entry || kindOf(item) == Kind::Return) ? idOf(item) : 0;
}

std::optional<std::pair<qint64, tree::Link>> TFstrom::selectedLink() const
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || !item->parent() || linkOf(item) < 0)
        return std::nullopt;
    return std::pair{idOf(item->parent()), tree::Link(linkOf(item))};
}

void TFstrom::selectLink(qint64 parent, tree::Link link)
{
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        QTreeWidgetItem* p = *it;
        if (kindOf(p) == Kind::Entry && idOf(p) == parent && p->isExpanded())
            for (int i = 0; i < p->childCount(); ++i)
                if (linkOf(p->child(i)) == int(link)) {
                    TreeView1->setCurrentItem(p->child(i));
                    TreeView1->scrollToItem(p->child(i));
                    return;
                }
    }
}

void TFstrom::updateButtons()
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    const bool entry = selectedId() != 0;
    const bool link = selectedLink().has_value();
    const bool editing = !Panel1->isHidden();
    Button1->setEnabled(entry && !editing);
    Button2->setEnabled(entry);
    Button4->setEnabled(entry);
    Button5->setEnabled(link && kindOf(item) == Kind::Empty && !editing);
    Button6->setEnabled(link && !editing);
    Button7->setEnabled(link && kindOf(item) != Kind::Empty && !editing);
    Button8->setEnabled(entry && !editing);
    Button9->setEnabled(entry && !editing);
}

bool TFstrom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Asterisk) {
        ui::handler([this] { expandAll(TreeView1->currentItem()); })();
        return true;
    }
    return ui::ModalForm::eventFilter(watched, event);
}

void TFstrom::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc leaves the panel first, then the window.
        if (!Panel1->isHidden())
            closePanel();
        else
            Close();
        event->accept();
        return;
    }
    ui::ModalForm::keyPressEvent(event);
}

void TFstrom::FormClose()
{
    m_editing.reset();
}

void TFstrom::Button1Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    if (m_editEntry && m_editEntry(id)) {
        m_changed = true;
        refreshEntry(id);
    }
}

void TFstrom::Button2Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    TFvyzkouset walk(m_connection, this);
    walk.ShowFrom(id);
}

void TFstrom::Button12Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    TFhistorie historie(m_connection, this);
    historie.ShowFor(id);
    if (historie.restored())
        refreshEntry(id);
}

void TFstrom::Button4Click()
{
    const qint64 id = selectedId();
    if (id == 0)
        return;
    TFdiagram diagram(m_connection, this);
    diagram.ShowFrom(id);
}

void TFstrom::Button5Click()
{
    const auto link = selectedLink();
    if (!link || kindOf(TreeView1->currentItem()) != Kind::Empty || !Panel1->isHidden())
        return;
    const auto [parent, which] = *link;
    const auto parentEntry = tree::EntryReader(*m_connection).read({parent});
    if (parentEntry.empty()) {
        refreshEntry(parent);
        throw db::Error(QStringLiteral("Položka %1 v databázi už není.").arg(parent));
    }
    const tree::Entry& p = parentEntry.begin()->second;
    TFnovapolozka dialog(this);
    dialog.Label1->setText(
        QStringLiteral("Na odkaz „%1“ položky %2: %3").arg(tree::linkCaption(which)).arg(parent).arg(p.firstLine(60)));
    dialog.Edit1->setText(p.animal);
    const int result = dialog.ShowModal();
    TreeView1->setFocus();
    if (result != ui::mrOk)
        return;
    tree::EntryWriter::NewEntry entry;
    entry.text = ui::LineBreaks().restore(ui::shownText(dialog.Memo1));
    entry.animal = dialog.Edit1->text();
    entry.doctor = dialog.CheckBox1->isChecked();
    try {
        m_writer->addLinked(parent, which, entry);
    } catch (...) {
        refreshEntry(parent);
        throw;
    }
    wrote();
    refreshEntry(parent);
    selectLink(parent, which);
    // The new node opens in place, with its empty links.
    if (QTreeWidgetItem* created = TreeView1->currentItem(); created && kindOf(created) == Kind::Entry)
        created->setExpanded(true);
    TreeView1->setFocus();
}

void TFstrom::Button6Click()
{
    const auto link = selectedLink();
    if (!link || !Panel1->isHidden())
        return;
    const auto [parent, which] = *link;
    const QTreeWidgetItem* item = TreeView1->currentItem();
    TFodkaz dialog(m_connection, parent, this);
    dialog.Label1->setText(QStringLiteral("Odkaz „%1“ položky %2 vede na:").arg(tree::linkCaption(which)).arg(parent));
    if (kindOf(item) != Kind::Empty)
        dialog.Edit1->setText(QString::number(idOf(item)));
    const int result = dialog.ShowModal();
    TreeView1->setFocus();
    if (result != ui::mrOk)
        return;
    m_writer->setLink(parent, which, dialog.target());
    wrote();
    refreshEntry(parent);
    selectLink(parent, which);
    TreeView1->setFocus();
}

void TFstrom::Button7Click()
{
    const auto link = selectedLink();
    if (!link || kindOf(TreeView1->currentItem()) == Kind::Empty || !Panel1->isHidden())
        return;
    const auto [parent, which] = *link;
    m_writer->setLink(parent, which, std::nullopt);
    wrote();
    refreshEntry(parent);
    selectLink(parent, which);
}

void TFstrom::Button8Click()
{
    const qint64 id = selectedId();
    if (id == 0 || !Panel1->isHidden())
        return;
    m_editing = std::make_unique<tree::EntryRow>(*m_connection, id);
    const tree::Entry& e = m_editing->entry();
    Label2->setText(QStringLiteral("Položka %1").arg(id));
    Memo1->setPlainText(ui::LineBreaks(e.text).shown());
    Edit1->setText(e.animal);
    CheckBox1->setChecked(e.callsDoctor());
    QLineEdit* links[] = {Edit2, Edit3, Edit4};
    for (tree::Link link : tree::allLinks)
        links[int(link)]->setText(e.link(link) != 0 ? QString::number(e.link(link)) : QString());
    Panel1->show();
    // The panel takes two fifths of the width beside the tree.
    if (auto* splitter = qobject_cast<QSplitter*>(Panel1->parentWidget())) {
        const int width = splitter->width();
        splitter->setSizes({width - width * 2 / 5, width * 2 / 5});
    }
    updateButtons();
    Memo1->setFocus();
}

void TFstrom::Button10Click()
{
    if (!m_editing)
        return;
    const tree::Entry& stored = m_editing->entry();
    tree::Entry changed = stored;
    changed.text = ui::LineBreaks(stored.text).restore(ui::shownText(Memo1));
    changed.animal = Edit1->text();
    // The flag keeps its stored form ("a", " A") while the box says the same.
    if (CheckBox1->isChecked() != stored.callsDoctor())
        changed.doctor = CheckBox1->isChecked() ? schema::flagYes : schema::flagNo;
    QLineEdit* links[] = {Edit2, Edit3, Edit4};
    std::vector<qint64> targets;
    for (tree::Link link : tree::allLinks) {
        changed.links[int(link)] = links[int(link)]->text().toLongLong();
        if (changed.link(link) != 0 && changed.link(link) != stored.link(link))
            targets.push_back(changed.link(link));
    }
    // A link set here must name an entry; one already stored stays as it is, broken or not.
    const auto found = tree::EntryReader(*m_connection).read(targets);
    for (qint64 target : targets)
        if (!found.count(target)) {
            ui::MessageDlg(QStringLiteral("Položka %1 v databázi není.").arg(target), ui::MsgDlgType::Information,
                           ui::mbOK);
            return;
        }
    m_editing->save(changed, m_writer->emptyLink());
    const qint64 id = stored.id;
    closePanel();
    wrote();
    refreshEntry(id);
}

void TFstrom::Button11Click()
{
    closePanel();
}

void TFstrom::closePanel()
{
    m_editing.reset();
    Panel1->hide();
    updateButtons();
    TreeView1->setFocus();
}

void TFstrom::Button9Click()
{
    const qint64 id = selectedId();
    if (id == 0 || !Panel1->isHidden())
        return;
    tree::EntryRow row(*m_connection, id);
    const tree::Referrers referrers = tree::findReferrers(*m_connection, id);
    QString text = QStringLiteral("Smazat položku %1 „%2“?").arg(id).arg(row.entry().firstLine(60));
    if (referrers.total == 0) {
        text += QStringLiteral("\nŽádná položka na ni neodkazuje.");
    } else {
        text += QStringLiteral("\nOdkazují na ni (%1):").arg(referrers.total);
        for (const tree::Referrer& r : referrers.first) {
            tree::Entry referrer;
            referrer.text = r.text;
            text += QStringLiteral("\n  %1  %2").arg(r.id).arg(referrer.firstLine(60));
        }
        if (referrers.total > referrers.first.size())
            text += QStringLiteral("\n  … a další (%1)").arg(referrers.total - referrers.first.size());
        text += QStringLiteral("\nJejich odkazy pak povedou na chybějící položku.");
    }
    if (ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
        return;
    row.remove();
    wrote();
    refreshEntry(id);
    updateButtons();
}

void TFstrom::wrote()
{
    m_changed = true;
    Label1->clear();
}

void TFstrom::refreshEntry(qint64 id)
{
    // An item below another one of the entry is read again with it, so it is left out here: reading
    // the one above replaces it.
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        if ((kindOf(*it) != Kind::Entry && kindOf(*it) != Kind::Return) || idOf(*it) != id)
            continue;
        bool below = false;
        for (QTreeWidgetItem* p = (*it)->parent(); p && !below; p = p->parent())
            below = std::find(items.begin(), items.end(), p) != items.end();
        if (!below)
            items.push_back(*it);
    }
    const auto entries = tree::EntryReader(*m_connection).read({id});
    for (QTreeWidgetItem* item : items) {
        if (entries.empty()) {
            ++m_quiet;
            qDeleteAll(item->takeChildren());
            --m_quiet;
            showMissing(item, id);
            continue;
        }
        if (kindOf(item) == Kind::Return) {
            const bool back = item->text(ColText).startsWith(QStringLiteral("↩ zpět"));
            showReturn(item, id, back ? QStringLiteral("zpět na") : QStringLiteral("viz"),
                       entries.begin()->second.firstLine(60));
        } else if (item->isExpanded() || item->childCount() > 0) {
            readChildren(item, entries.begin()->second);
        } else {
            showEntry(item, entries.begin()->second);
        }
        if (!item->parent())
            item->setText(ColAnimal, entries.begin()->second.animal);
    }
    updateButtons();
}
