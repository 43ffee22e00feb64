/*
 * Edits one entry at a time in a side panel that stays hidden until open() has read the entry. The
 * row object in m_editing is the panel's state: while it is set, an entry is being edited, and
 * save() compares and writes through it. showEntry() and save() are counterparts, one turning the
 * stored entry into field contents and the other turning them back. The result of save() tells the
 * caller whether the tree needs showing anew; closing the panel is a separate call, leave().
 */
#include "windows/EntryPanel.h"

#include "schema/Schema.h"
#include "tree/EntryRow.h"
#include "tree/EntryWriter.h"
#include "ui/Button.h"
#include "ui/ConflictWindow.h"
#include "ui/LineBreaks.h"
#include "ui/MessageBoxes.h"
#include "ui/ShownText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Takes up to ten digits or nothing. Ten digits can exceed 32 bits, so the number is read as a
// 64-bit one; an empty field reads as 0, no link. The validator belongs to the edit and goes with
// it.
QLineEdit* linkEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), edit));
    return edit;
}

} // namespace

EntryPanel::EntryPanel(db::Connection& connection, tree::EntryWriter& writer, QWidget* parent)
    : QWidget(parent), m_connection(connection), m_writer(writer)
{
    setObjectName(QStringLiteral("Panel1"));
    Label2 = new QLabel(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab moves on to the next field instead of being typed into the text.
    Memo1->setTabChangesFocus(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    CheckBox1 = new QCheckBox(QStringLiteral("volat &lékaře"), this);
    Edit2 = linkEdit(this, QStringLiteral("Edit2"));
    Edit3 = linkEdit(this, QStringLiteral("Edit3"));
    Edit4 = linkEdit(this, QStringLiteral("Edit4"));
    Button10 = new ui::Button(QStringLiteral("Ulož&it"), this);
    Button11 = new ui::Button(QStringLiteral("&Zpět"), this);

    auto* form = new QFormLayout;
    // The accessible name is the caption without its marks: "Te&xt:" is read as "Text".
    auto row = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
        field->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    };
    row(QStringLiteral("Te&xt:"), Memo1);
    row(QStringLiteral("Zvíř&e:"), Edit1);
    form->addRow(QString(), CheckBox1);
    row(QStringLiteral("&Ano:"), Edit2);
    row(QStringLiteral("&Ne:"), Edit3);
    row(QStringLiteral("Neví&m:"), Edit4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button10);
    buttons->addWidget(Button11);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(Label2);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    hide();
}

// Defined here, where tree::EntryRow is a complete type, as the unique_ptr needs to delete it.
EntryPanel::~EntryPanel() = default;

void EntryPanel::open(qint64 id)
{
    // The new row is built before the old one is released, so if reading throws, the panel keeps
    // the entry it had and its fields.
    m_editing = std::make_unique<tree::EntryRow>(m_connection, id);
    Label2->setText(QStringLiteral("Položka %1").arg(id));
    showEntry(m_editing->entry());
    show();
}

void EntryPanel::showEntry(const tree::Entry& e)
{
    Memo1->setPlainText(ui::LineBreaks(e.text).shown());
    Edit1->setText(e.animal);
    CheckBox1->setChecked(e.callsDoctor());
    // Indexed by the value of tree::Link, so the order must stay Ano, Ne, Nevím, here and in
    // save().
    QLineEdit* links[] = {Edit2, Edit3, Edit4};
    for (tree::Link link : tree::allLinks)
        links[int(link)]->setText(e.link(link) != 0 ? QString::number(e.link(link)) : QString());
}

std::optional<qint64> EntryPanel::editingId() const
{
    return m_editing ? std::optional<qint64>(m_editing->entry().id) : std::nullopt;
}

std::optional<qint64> EntryPanel::save()
{
    if (!m_editing)
        return std::nullopt;
    const tree::Entry& stored = m_editing->entry();
    // Starts from the stored entry, so whatever has no field in the panel is passed on as it was.
    tree::Entry changed = stored;
    // Undoes what shown() did in showEntry(), going by the line breaks of the stored text.
    changed.text = ui::LineBreaks(stored.text).restore(ui::shownText(Memo1));
    changed.animal = Edit1->text();
    // The flag keeps its stored form ("a", " A") while the box says the same.
    if (CheckBox1->isChecked() != stored.callsDoctor())
        changed.doctor = CheckBox1->isChecked() ? schema::flagYes : schema::flagNo;
    QLineEdit* links[] = {Edit2, Edit3, Edit4};
    for (tree::Link link : tree::allLinks)
        changed.links[int(link)] = links[int(link)]->text().toLongLong();
    // The row checks the links it writes (an entry that is gone, the entry itself) and what another
    // user did meanwhile.
    const qint64 id = stored.id;
    const QString empty = m_writer.emptyLink();
    using Outcome = ui::ConflictWindow::Outcome;
    // Written and Dropped both return an id, so the caller refreshes the tree; for a dropped entry
    // it is the one copied before the save. TookTheirs refills the fields from the row as it now
    // stands, and Kept leaves them as typed; both return nothing and the entry stays open.
    switch (ui::ConflictWindow::save([&] { m_editing->save(changed, empty); })) {
    case Outcome::Written:
        return m_editing->entry().id;
    case Outcome::Dropped:
        return id;
    case Outcome::TookTheirs:
        showEntry(m_editing->current());
        return std::nullopt;
    case Outcome::Kept:
        break;
    }
    return std::nullopt;
}

// Unsaved field contents are given up without a question.
void EntryPanel::leave()
{
    m_editing.reset();
    hide();
}

void EntryPanel::forget()
{
    m_editing.reset();
}
