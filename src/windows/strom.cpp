/*
 * Runs the window that shows entries as a tree of links and carries out the commands on the
 * selected node. ShowOn and ShowOnRoots fill the tree first and open the window only if that was
 * not cut short. Commands that write go through tree::EntryWriter, tree::EntryRow or the edit
 * panel, with conflicts left to ui::ConflictWindow, and then have the tree read the entry again
 * through refreshEntry. Whether the edit panel is hidden is the shared state that decides which
 * commands may run. m_changed records that something was written.
 */
#include "windows/strom.h"

#include "db/Error.h"
#include "tree/EntryReader.h"
#include "tree/EntryRow.h"
#include "tree/EntryWriter.h"
#include "tree/LinkReader.h"
#include "tree/Referrers.h"
#include "ui/Button.h"
#include "ui/ButtonRows.h"
#include "ui/ConflictWindow.h"
#include "ui/Handler.h"
#include "ui/LineBreaks.h"
#include "ui/MessageBoxes.h"
#include "ui/ScreenFit.h"
#include "ui/ShownText.h"
#include "windows/EntryPanel.h"
#include "windows/diagram.h"
#include "windows/historie.h"
#include "windows/novapolozka.h"
#include "windows/odkaz.h"
#include "windows/vyzkouset.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both are static members, so these are plain function pointers and are called with just the item.
constexpr auto kindOf = &EntryTree::kindOf;
constexpr auto idOf = &EntryTree::idOf;

} // namespace

TFstrom::TFstrom(db::Connection* connection, QWidget* parent)
    : ui::ModalForm(parent), m_connection(connection), m_writer(std::make_unique<tree::EntryWriter>(*connection))
{
    setObjectName(QStringLiteral("Fstrom"));
    setWindowTitle(QStringLiteral("Strom"));
    // As large as a small screen holds, and within it.
    ui::ScreenFit::fit(this, QSize(1000, 560), ui::ScreenFit::Placement::WindowSystem);
    setSizeGripEnabled(true);

    TreeView1 = new EntryTree(*connection, this);

    // The panel gets the window's own writer by reference, so m_writer has to be made before it,
    // as the initializer list does.
    Panel1 = new EntryPanel(*connection, *m_writer, this);
    // These are the panel's own controls under the window's names, not copies; that is how
    // Button10 and Button11 can be connected below like the window's other buttons.
    Label2 = Panel1->Label2;
    Memo1 = Panel1->Memo1;
    Edit1 = Panel1->Edit1;
    CheckBox1 = Panel1->CheckBox1;
    Edit2 = Panel1->Edit2;
    Edit3 = Panel1->Edit3;
    Edit4 = Panel1->Edit4;
    Button10 = Panel1->Button10;
    Button11 = Panel1->Button11;

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(TreeView1);
    splitter->addWidget(Panel1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    // Created in the order they stand, which is the order Tab takes. Each Alt letter is one of its own in
    // the window, the edit panel's included.
    Button1 = new ui::Button(QStringLiteral("&Opravit"), this);
    Button2 = new ui::Button(QStringLiteral("&Vyzkoušet"), this);
    Button4 = new ui::Button(QStringLiteral("&Diagram"), this);
    Button12 = new ui::Button(QStringLiteral("&Historie"), this);
    Button5 = new ui::Button(QStringLiteral("Nová &položka"), this);
    Button6 = new ui::Button(QStringLiteral("Změnit od&kaz"), this);
    Button7 = new ui::Button(QStringLiteral("Z&rušit odkaz"), this);
    Button8 = new ui::Button(QStringLiteral("&Upravit"), this);
    Button9 = new ui::Button(QStringLiteral("&Smazat"), this);
    Button3 = new ui::Button(QStringLiteral("Zavří&t"), this);
    ButtonRow = ui::ButtonRows::make(
        this, {Button1, Button2, Button4, Button12, Button5, Button6, Button7, Button8, Button9}, {Button3});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(Label1);
    layout->addLayout(ButtonRow);

    // The keys of the commands, while the tree has the focus.
    auto shortcut = [this](const QKeySequence& keys, void (TFstrom::*command)()) {
        // With WidgetShortcut the keys work only while the tree itself has the focus, so Delete
        // pressed in a field of the edit panel edits the text and does not clear a link.
        auto* s = new QShortcut(keys, TreeView1, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, ui::handler(this, command));
    };
    shortcut(QKeySequence(Qt::Key_Insert), &TFstrom::Button5Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &TFstrom::Button6Click);
    shortcut(QKeySequence(Qt::Key_Delete), &TFstrom::Button7Click);
    shortcut(QKeySequence(Qt::Key_F2), &TFstrom::Button8Click);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), &TFstrom::Button9Click);
    // The default context is the whole window, so F5 works from the edit panel too, unlike the
    // keys above.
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
    // Sets the buttons for a tree with nothing selected yet, for which no currentItemChanged has
    // come.
    updateButtons();
}

TFstrom::~TFstrom() = default;

// Fills the tree, then shows the window until it is closed. When setTop gives false, the window is
// not opened and the caller gets false. Up to TopBatch ids are read without a progress window; a
// longer list gets one that can be cancelled, and it is gone before ShowModal because it lives
// only in the inner block.
bool TFstrom::ShowOn(const std::vector<qint64>& ids)
{
    if (ids.size() > std::size_t(TopBatch)) {
        QProgressDialog progress(QStringLiteral("Čtu položky…"), QStringLiteral("Přerušit"), 0, int(ids.size()),
                                 parentWidget());
        progress.setWindowTitle(QStringLiteral("Strom"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        if (!TreeView1->setTop(ids, &progress))
            return false;
    } else if (!TreeView1->setTop(ids, nullptr)) {
        return false;
    }
    ShowModal();
    return true;
}

// Finds the roots by reading the links of all entries, then reads those roots into the tree, with
// one progress window for both steps. Cancelling in either step returns false and the window does
// not open.
bool TFstrom::ShowOnRoots()
{
    QProgressDialog progress(QStringLiteral("Čtu odkazy všech položek…"), QStringLiteral("Přerušit"), 0, 1000,
                             parentWidget());
    progress.setWindowTitle(QStringLiteral("Strom od kořenů"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    tree::LinkReader reader(*m_connection);
    reader.setProgress([&progress](double share) {
        // Scaled to 999 of 1000, so half gives 499 and the whole gives 999. At its maximum
        // QProgressDialog would reset and hide itself before the roots are read.
        progress.setValue(int(share * 999));
        // The reading runs in this thread, so a click on the cancel button is noticed only if
        // events are handled here.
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
    if (progress.wasCanceled() || !TreeView1->setTop(report->roots, &progress))
        return false;
    // The progress window lives until the method returns, which is after ShowModal, so it has to
    // be hidden by hand first.
    progress.reset();
    ShowModal();
    return true;
}

void TFstrom::TreeView1Expanding(QTreeWidgetItem* item)
{
    TreeView1->expanding(item);
}

void TFstrom::TreeView1Activated(QTreeWidgetItem* item)
{
    TreeView1->activate(item);
}

void TFstrom::expandAll(QTreeWidgetItem* item)
{
    if (const std::optional<QString> told = TreeView1->expandAll(item))
        Label1->setText(*told);
}

void TFstrom::reload()
{
    TreeView1->reload();
    Label1->clear();
    updateButtons();
}

qint64 TFstrom::selectedId() const
{
    return TreeView1->selectedId();
}

// Sets each button from the selection and the panel's state. On an empty link Button5 and Button6
// are on and Button7 is off; on a link that leads somewhere it is Button6 and Button7. An open
// panel turns off Button1 and Button5 to Button9. Must be called after whatever changes the
// selection, the node's kind or the panel.
void TFstrom::updateButtons()
{
    const QTreeWidgetItem* item = TreeView1->currentItem();
    const bool entry = selectedId() != 0;
    const bool link = TreeView1->selectedLink().has_value();
    // isHidden() tells whether the panel itself was hidden. isVisible() would also be false while
    // the window is not shown yet.
    const bool editing = !Panel1->isHidden();
    Button1->setEnabled(entry && !editing);
    Button2->setEnabled(entry);
    Button4->setEnabled(entry);
    // An empty link and a link to no entry have no history to show.
    Button12->setEnabled(entry);
    // kindOf stands behind link here and below, so it is asked only when a link is selected.
    Button5->setEnabled(link && kindOf(item) == Kind::Empty && !editing);
    Button6->setEnabled(link && !editing);
    Button7->setEnabled(link && kindOf(item) != Kind::Empty && !editing);
    Button8->setEnabled(entry && !editing);
    Button9->setEnabled(entry && !editing);
}

// Takes the asterisk key before the tree gets it. QTreeView has its own expansion on that key,
// which would run as well if this did not return true.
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
    Panel1->forget();
}

// The editor is supplied from outside as m_editEntry. Without one the click does nothing, and when
// it returns false neither m_changed nor the tree is touched.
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

// Creates a new entry on the selected empty link. The dialog collects the fields, its save
// callback writes the entry and the parent's link together through addLinked, and after success
// the tree is refreshed and moved to the new node.
void TFstrom::Button5Click()
{
    const auto link = TreeView1->selectedLink();
    // The Insert key gets here even when Button5 is disabled, so the button's conditions are
    // checked again. Button6Click to Button9Click do the same for their keys.
    if (!link || kindOf(TreeView1->currentItem()) != Kind::Empty || !Panel1->isHidden())
        return;
    const auto [parent, which] = *link;
    const auto parentEntry = tree::EntryReader(*m_connection).read({parent});
    if (parentEntry.empty()) {
        // The entry was deleted since the tree read it. The tree is brought up to date before the
        // throw, as nothing after it runs.
        refreshEntry(parent);
        throw db::Error(QStringLiteral("Položka %1 v databázi už není.").arg(parent));
    }
    // Refers into parentEntry, which therefore has to outlive the uses of p.
    const tree::Entry& p = parentEntry.begin()->second;
    TFnovapolozka dialog(this);
    dialog.Label1->setText(
        QStringLiteral("Na odkaz „%1“ položky %2: %3").arg(tree::linkCaption(which)).arg(parent).arg(p.firstLine(60)));
    // The new entry starts with the parent's animal, which can be changed in the dialog.
    dialog.Edit1->setText(p.animal);
    dialog.setSave([&] {
        tree::EntryWriter::NewEntry entry;
        entry.text = ui::LineBreaks().restore(ui::shownText(dialog.Memo1));
        entry.animal = dialog.Edit1->text();
        entry.doctor = dialog.CheckBox1->isChecked();
        // The tree showed this link empty: a colleague's link set since then is shown in the conflict window.
        ui::ConflictWindow::Outcome outcome{};
        try {
            // The 0 says that the tree showed no link here, as in Button6Click.
            outcome = ui::ConflictWindow::save([&] { m_writer->addLinked(parent, which, 0, entry); });
        } catch (...) {
            // The write may have failed because the parent changed, so the tree is refreshed, and
            // the same exception is then passed on.
            refreshEntry(parent);
            throw;
        }
        if (outcome == ui::ConflictWindow::Outcome::Written)
            return true;
        refreshEntry(parent);
        return false;
    });
    const int result = dialog.ShowModal();
    TreeView1->setFocus();
    if (result != ui::mrOk)
        return;
    wrote();
    refreshEntry(parent);
    // Needs the refresh before it, which brings the new entry under the parent. It makes the link
    // the current item, and the lines below rely on that to find the created node.
    TreeView1->selectLink(parent, which);
    // The new node opens in place, with its empty links.
    if (QTreeWidgetItem* created = TreeView1->currentItem(); created && kindOf(created) == Kind::Entry)
        created->setExpanded(true);
    TreeView1->setFocus();
}

void TFstrom::Button6Click()
{
    const auto link = TreeView1->selectedLink();
    if (!link || !Panel1->isHidden())
        return;
    const auto [parent, which] = *link;
    const QTreeWidgetItem* item = TreeView1->currentItem();
    TFodkaz dialog(m_connection, parent, this);
    dialog.Label1->setText(QStringLiteral("Odkaz „%1“ položky %2 vede na:").arg(tree::linkCaption(which)).arg(parent));
    // The dialog starts from the present target; for an empty link the field is left as the dialog
    // made it.
    if (kindOf(item) != Kind::Empty)
        dialog.Edit1->setText(QString::number(idOf(item)));
    const int result = dialog.ShowModal();
    TreeView1->setFocus();
    if (result != ui::mrOk)
        return;
    // Passes both the old and the new target. If the tree showed a link to 12 and the user chose
    // 30, this is 12 and 30; for a link shown empty the old one is 0.
    writeLink(parent, which, kindOf(item) != Kind::Empty ? idOf(item) : 0, dialog.target());
    TreeView1->setFocus();
}

void TFstrom::Button7Click()
{
    const auto link = TreeView1->selectedLink();
    if (!link || kindOf(TreeView1->currentItem()) == Kind::Empty || !Panel1->isHidden())
        return;
    const auto [parent, which] = *link;
    // No target means that the link is to be emptied. The entry it led to is not deleted.
    writeLink(parent, which, idOf(TreeView1->currentItem()), std::nullopt);
}

void TFstrom::writeLink(qint64 parent, tree::Link which, qint64 shown, std::optional<qint64> target)
{
    // Written against the link the tree showed: a colleague's change since then is shown, not overwritten.
    // Whatever the user decides there, the tree shows the entry as it is stored now.
    const auto show = qScopeGuard([&] {
        // The guard runs on every way out, also when an exception leaves the method, so it is
        // declared before anything that can fail. The refresh comes first, so that the link is
        // selected in the tree as it is then.
        refreshEntry(parent);
        TreeView1->selectLink(parent, which);
    });
    std::optional<tree::EntryRow> row;
    row.emplace(*m_connection, parent);
    // The row is created only now and cannot know what the tree showed. It has to be told before
    // setLink, or a change made in between would not be noticed as a conflict.
    row->sawLink(which, shown);
    const QString empty = m_writer->emptyLink();
    if (ui::ConflictWindow::save([&] { row->setLink(which, target, empty); }) == ui::ConflictWindow::Outcome::Written)
        wrote();
}

void TFstrom::Button8Click()
{
    const qint64 id = selectedId();
    if (id == 0 || !Panel1->isHidden())
        return;
    Panel1->open(id);
    // The panel takes two fifths of the width beside the tree.
    if (auto* splitter = qobject_cast<QSplitter*>(Panel1->parentWidget())) {
        // The splitter took over as the panel's parent when the panel was added to it, hence the
        // cast above. The tree gets the remainder, so that rounding loses nothing: 1000 gives 600
        // and 400, 999 gives 600 and 399.
        const int width = splitter->width();
        splitter->setSizes({width - width * 2 / 5, width * 2 / 5});
    }
    // Opening the panel does not change the current item, so no signal would turn off the commands
    // that must wait for the edit to end.
    updateButtons();
    Memo1->setFocus();
}

void TFstrom::Button10Click()
{
    // An empty result means that the entry was not written; otherwise it is the id of the saved
    // entry.
    const std::optional<qint64> id = Panel1->save();
    if (!id) {
        // Still open: the tree shows what another user saved meanwhile.
        if (const auto editing = Panel1->editingId())
            refreshEntry(*editing);
        return;
    }
    // The panel is closed before the refresh, which is possible because the id was returned by
    // save() and need not be asked of the panel again.
    closePanel();
    wrote();
    refreshEntry(*id);
}

void TFstrom::Button11Click()
{
    closePanel();
}

// The shared way out of an edit, for a successful save, Button11 and Esc. The panel has to leave
// first, because updateButtons reads from it whether an edit is still open.
void TFstrom::closePanel()
{
    Panel1->leave();
    updateButtons();
    TreeView1->setFocus();
}

void TFstrom::Button9Click()
{
    const qint64 id = selectedId();
    if (id == 0 || !Panel1->isHidden())
        return;
    // Created before the question and used again for remove(), so the deletion is tied to the
    // entry as the user saw it. A row created after the answer would hide a change made while the
    // question was open.
    tree::EntryRow row(*m_connection, id);
    const tree::Referrers referrers = tree::findReferrers(*m_connection, id);
    QString text = QStringLiteral("Smazat položku %1 „%2“?").arg(id).arg(row.entry().firstLine(60));
    if (referrers.total == 0) {
        text += QStringLiteral("\nŽádná položka na ni neodkazuje.");
    } else {
        text += QStringLiteral("\nOdkazují na ni (%1):").arg(referrers.total);
        for (const tree::Referrer& r : referrers.first) {
            // An entry filled with the text alone, just to shorten it with firstLine as elsewhere
            // in the window.
            tree::Entry referrer;
            referrer.text = r.text;
            text += QStringLiteral("\n  %1  %2").arg(r.id).arg(referrer.firstLine(60));
        }
        // Only the referrers in first are listed; total counts them all. With a total of 12 and 10
        // listed, the line says that 2 more follow.
        if (referrers.total > referrers.first.size())
            text += QStringLiteral("\n  … a další (%1)").arg(referrers.total - referrers.first.size());
        text += QStringLiteral("\nJejich odkazy pak povedou na chybějící položku.");
    }
    if (ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel) != ui::mrOk)
        return;
    // Deleted as the question showed it: a change since then is shown and asked about again.
    const auto outcome = ui::ConflictWindow::save([&] { row.remove(); });
    if (outcome == ui::ConflictWindow::Outcome::Written)
        wrote();
    // Runs whether or not the entry was deleted, since a conflict also means that the tree shows
    // an old state.
    refreshEntry(id);
    updateButtons();
}

// To be called after a successful write. It notes the change in m_changed and clears Label1, whose
// message from expandAll described the tree before the write.
void TFstrom::wrote()
{
    m_changed = true;
    Label1->clear();
}

void TFstrom::refreshEntry(qint64 id)
{
    TreeView1->refreshEntry(id);
    // The refresh can change what the selected node is, for instance from an empty link to an
    // entry, without the current item changing, so the buttons are set here too.
    updateButtons();
}
