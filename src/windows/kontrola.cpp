/*
 * Runs the link check on the window's own thread and shows the result as a grouped tree.
 * Button1Click clears the old result, reads through tree::LinkReader, keeps the report in m_report
 * and has showReport build the rows. The progress callback handles window events during the read,
 * so m_running keeps the commands from starting over it, and m_cancelled carries a request to stop
 * back to the callback. Rows hold their entry id in IdRole, which is how the buttons and row
 * activation know what to open. A change made in the tree or the editor runs the whole check
 * again.
 */
#include "windows/kontrola.h"

#include "tree/EntryReader.h"
#include "tree/LinkReader.h"
#include "ui/Button.h"
#include "ui/Handler.h"
#include "ui/LiveText.h"
#include "ui/ScreenFit.h"
#include "windows/strom.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Texts are read for the entries listed, up to this many: enough to read, little for the server.
constexpr std::size_t TextsShown = 2000;

} // namespace

TFkontrola::TFkontrola(db::Connection* connection, QWidget* parent) : ui::ModalForm(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Fkontrola"));
    setWindowTitle(QStringLiteral("Kontrola odkazů"));
    ui::ScreenFit::fit(this, QSize(900, 520), ui::ScreenFit::Placement::WindowSystem);
    setSizeGripEnabled(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setAccessibleName(QStringLiteral("Průběh kontroly odkazů"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The counts are spoken when they arrive.
    ui::LiveText::make(Label1, QAccessible::Notification);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderLabels({QStringLiteral("Položka"), QStringLiteral("Odkaz"), QStringLiteral("Cíl"),
                                QStringLiteral("Zvíře"), QStringLiteral("Otázka / odpověď")});
    TreeView1->setAccessibleName(QStringLiteral("Nálezy; sloupce Položka, Odkaz, Cíl, Zvíře, Otázka / odpověď"));
    TreeView1->setColumnWidth(ColEntry, 200);
    TreeView1->setColumnWidth(ColLink, 60);
    TreeView1->setColumnWidth(ColTarget, 80);
    TreeView1->setColumnWidth(ColAnimal, 80);
    TreeView1->setUniformRowHeights(true);
    // The activation handler below already opens and closes groups; if the tree did so on a
    // double-click too, the two would cancel out.
    TreeView1->setExpandsOnDoubleClick(false);

    Button1 = new ui::Button(QStringLiteral("&Zkontrolovat"), this);
    Button2 = new ui::Button(QStringLiteral("&Přerušit"), this);
    Button3 = new ui::Button(QStringLiteral("&Strom"), this);
    Button4 = new ui::Button(QStringLiteral("&Opravit"), this);
    Button5 = new ui::Button(QStringLiteral("Za&vřít"), this);

    // The list takes what the window gains; the rows above and below keep their height.
    auto* top = new QHBoxLayout;
    top->addWidget(ProgressBar1, 1);
    top->addWidget(Button1);
    top->addWidget(Button2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Button3);
    bottom->addWidget(Button4);
    bottom->addStretch();
    bottom->addWidget(Button5);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Label1);
    layout->addWidget(TreeView1, 1);
    layout->addLayout(bottom);

    // Tab as they stand: the check's buttons above the findings, the commands below them.
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, TreeView1);
    QWidget::setTabOrder(TreeView1, Button3);

    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFkontrola::Button1Click));
    // This only raises the flag; the read stops at its next progress call, which then returns
    // false.
    connect(Button2, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    connect(Button3, &QPushButton::clicked, this, ui::handler(this, &TFkontrola::Button3Click));
    connect(Button4, &QPushButton::clicked, this, ui::handler(this, &TFkontrola::Button4Click));
    connect(Button5, &QPushButton::clicked, this, [this] { Close(); });
    // Enter or a double-click opens a finding in the tree; on a group it opens or closes the group.
    connect(TreeView1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // A row without an id reads as 0, which marks a group. The roots group is let through,
        // because Button3Click can open all of its entries at once.
        if (item->data(ColEntry, IdRole).toLongLong() == 0 && !item->data(ColEntry, RootsRole).toBool())
            item->setExpanded(!item->isExpanded());
        else
            ui::handler(this, &TFkontrola::Button3Click)();
    });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    updateButtons();
}

TFkontrola::~TFkontrola() = default;

// A window shown again with a report keeps its findings. After a stopped check m_report is empty,
// so the next show starts a new one.
void TFkontrola::FormShow()
{
    // The check starts once the window is on the screen, so that its progress shows.
    if (!m_report && !m_running)
        QTimer::singleShot(0, this, ui::handler(this, &TFkontrola::Button1Click));
}

void TFkontrola::FormClose()
{
    // A close during a check arrives from inside the progress callback, so the check can only be
    // told to stop and ends in Button1Click. With no check running the flag does nothing, as the
    // next one resets it.
    m_cancelled = true;
}

void TFkontrola::updateButtons()
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    // A loop's heading row carries an id as well and counts as an entry here; plain groups and an
    // empty selection do not.
    const bool entry = item && item->data(ColEntry, IdRole).toLongLong() != 0;
    Button1->setEnabled(!m_running);
    Button2->setEnabled(m_running);
    Button3->setEnabled(!m_running && (entry || (item && item->data(ColEntry, RootsRole).toBool())));
    Button4->setEnabled(!m_running && entry);
}

void TFkontrola::Button1Click()
{
    // The read handles events, so a second call can arrive before the first has returned; it would
    // clear the report and the rows under it.
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    m_report.reset();
    TreeView1->clear();
    Label1->setText(QStringLiteral("Čtu odkazy…"));
    ProgressBar1->setValue(0);
    updateButtons();
    // The destructor runs on every way out: a finished check, a stopped one or an exception.
    // m_running must drop before updateButtons, which reads it, and before checkEnded, so that a
    // receiver sees running() as false.
    struct Done
    {
        TFkontrola* form;
        ~Done()
        {
            form->m_running = false;
            form->updateButtons();
            emit form->checkEnded();
        }
    } done{this};

    tree::LinkReader reader(*m_connection);
    reader.setProgress([this](double share) {
        // The bar has 1000 steps and the fraction is cut off: a share of 0.4567 shows as 456.
        ProgressBar1->setValue(int(share * 1000));
        // The window stays live while reading, so that "Přerušit" can be pressed.
        QApplication::processEvents();
        return !m_cancelled;
    });
    // An empty result means the read was stopped. Nothing partial is shown then: the list stays
    // empty, as it was cleared above.
    m_report = reader.check();
    if (!m_report) {
        Label1->setText(QStringLiteral("Kontrola byla přerušena."));
        ui::LiveText::announce(Label1);
        return;
    }
    showReport();
}

void TFkontrola::showReport()
{
    const tree::LinkReport& r = *m_report;
    Label1->setText(
        QStringLiteral("Položek: %1    nefunkční odkazy: %2    odkazy na sebe: %3    smyčky: %4    kořeny: %5")
            .arg(r.entries)
            .arg(r.broken.size())
            .arg(r.selfLinks.size())
            .arg(r.loops.size())
            .arg(r.roots.size()));
    ui::LiveText::announce(Label1);

    std::vector<qint64> listed;
    // The limit counts notes, not distinct entries, and goes by the order of the groups. With 1990
    // broken links and 30 links to self, only the first 10 of the latter are noted. Findings past
    // the limit are still listed, but may lack animal and text.
    auto note = [&listed](qint64 id) {
        if (listed.size() < TextsShown)
            listed.push_back(id);
    };
    for (const auto& b : r.broken)
        note(b.entry);
    for (const auto& s : r.selfLinks)
        note(s.entry);
    for (const auto& loop : r.loops)
        for (qint64 id : loop)
            note(id);
    for (qint64 id : r.roots)
        note(id);
    // std::unique drops only equal neighbours, so the ids are sorted first: 7, 3, 7 becomes 3, 7,
    // 7 and then 3, 7. An entry found in several groups is thus requested once.
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    const auto entries = tree::EntryReader(*m_connection).read(listed);

    // Groups hang directly on the tree and get no IdRole, which is what tells them from findings.
    // One with nothing in it is still shown, with a count of 0.
    auto group = [this](const QString& caption, std::size_t count) {
        auto* item = new QTreeWidgetItem(TreeView1);
        item->setText(ColEntry, QStringLiteral("%1 (%2)").arg(caption, QString::number(count)));
        QFont bold = item->font(ColEntry);
        bold.setBold(true);
        item->setFont(ColEntry, bold);
        item->setFirstColumnSpanned(true);
        return item;
    };
    auto finding = [&entries](QTreeWidgetItem* parent, qint64 id) {
        auto* item = new QTreeWidgetItem(parent);
        item->setData(ColEntry, IdRole, id);
        item->setText(ColEntry, QString::number(id));
        // An id with no text read leaves both columns blank; the row still opens by its id.
        const auto found = entries.find(id);
        if (found != entries.end()) {
            item->setText(ColAnimal, found->second.animal);
            item->setText(ColText, found->second.firstLine());
        }
        return item;
    };

    QTreeWidgetItem* broken = group(QStringLiteral("Nefunkční odkazy"), r.broken.size());
    for (const auto& b : r.broken) {
        QTreeWidgetItem* item = finding(broken, b.entry);
        item->setText(ColLink, tree::linkCaption(b.link));
        item->setText(ColTarget, QString::number(b.target));
        item->setForeground(ColTarget, QColor(Qt::red));
    }
    QTreeWidgetItem* self = group(QStringLiteral("Odkazy na sebe"), r.selfLinks.size());
    for (const auto& s : r.selfLinks) {
        QTreeWidgetItem* item = finding(self, s.entry);
        item->setText(ColLink, tree::linkCaption(s.link));
        item->setText(ColTarget, QString::number(s.entry));
    }
    QTreeWidgetItem* loops = group(QStringLiteral("Smyčky"), r.loops.size());
    for (const auto& loop : r.loops) {
        QStringList ids;
        for (qint64 id : loop)
            ids << QString::number(id);
        auto* item = new QTreeWidgetItem(loops);
        // The heading stands for the loop's first entry, so a loop must not be empty. A loop of 4,
        // 9 and 12 gets a heading that opens entry 4, with three rows below it, one for each
        // member.
        item->setData(ColEntry, IdRole, loop.front());
        item->setText(ColEntry, QStringLiteral("Smyčka: %1").arg(ids.join(QStringLiteral(", "))));
        item->setFirstColumnSpanned(true);
        for (qint64 id : loop)
            finding(item, id);
    }
    QTreeWidgetItem* roots = group(QStringLiteral("Kořeny"), r.roots.size());
    roots->setData(ColEntry, RootsRole, true);
    for (qint64 id : r.roots)
        finding(roots, id);

    // A screen reader reads the focused row by its first column; a finding is told whole there, not as
    // its id alone.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        QTreeWidgetItem* item = *it;
        // Groups and loop headings are skipped: their first column spans the row and already holds
        // their whole text.
        if (item->data(ColEntry, IdRole).toLongLong() == 0 || item->isFirstColumnSpanned())
            continue;
        // Empty columns are left out, so a root 12 with neither animal nor text is told as
        // "Položka 12" alone.
        QStringList parts{QStringLiteral("Položka %1").arg(item->text(ColEntry))};
        if (!item->text(ColLink).isEmpty())
            parts << QStringLiteral("odkaz %1").arg(item->text(ColLink));
        if (!item->text(ColTarget).isEmpty())
            parts << QStringLiteral("cíl %1").arg(item->text(ColTarget));
        for (int column : {int(ColAnimal), int(ColText)})
            if (!item->text(column).isEmpty())
                parts << item->text(column);
        item->setData(ColEntry, Qt::AccessibleTextRole, parts.join(QStringLiteral(", ")));
    }
    // The roots group is left closed; its findings show once the user opens it.
    for (QTreeWidgetItem* g : {broken, self, loops})
        g->setExpanded(true);
    // With no broken links the group itself is selected, so there is always a current row. The
    // selection updates the buttons while m_running is still set, so they come on only when Done
    // runs.
    TreeView1->setCurrentItem(broken->childCount() ? broken->child(0) : broken);
}

void TFkontrola::Button3Click()
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || m_running)
        return;
    TFstrom strom(m_connection, this);
    strom.setEditEntry(m_editEntry);
    if (item->data(ColEntry, RootsRole).toBool()) {
        // The roots group exists only once showReport has run, and a new check clears it together
        // with the report, so m_report holds a value here.
        strom.ShowOn(m_report->roots);
    } else {
        // The id is copied out before the tree opens; a check run afterwards deletes the rows, and
        // `item` with them.
        const qint64 id = item->data(ColEntry, IdRole).toLongLong();
        if (id == 0)
            return;
        strom.ShowOn({id});
    }
    // What was written in the tree shows in the findings and their counts.
    if (strom.changed())
        Button1Click();
}

// The id and m_running are tested before the editor is called, and an unset m_editEntry makes the
// button do nothing. Only a true result from the editor starts a new check.
void TFkontrola::Button4Click()
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    const qint64 id = item ? item->data(ColEntry, IdRole).toLongLong() : 0;
    if (id != 0 && !m_running && m_editEntry && m_editEntry(id))
        Button1Click();
}

void TFkontrola::keyPressEvent(QKeyEvent* event)
{
    // Esc takes the same way out as "Zavřít" and does not reach the base class.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Close();
        return;
    }
    ui::ModalForm::keyPressEvent(event);
}
