/*
 * Lets the user name a link's target by id, typed or taken from the shared search dialog. Both
 * ways end in Edit1, whose change handler looks the entry up, shows its text in Label2 and records
 * in m_found whether it exists. Button1Click relies on that record instead of reading the database
 * again, then accepts; the caller reads the result from target().
 */
#include "windows/odkaz.h"

#include "schema/Schema.h"
#include "tree/EntryReader.h"
#include "ui/Button.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "windows/hledat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFodkaz::TFodkaz(db::Connection* connection, qint64 from, QWidget* parent)
    : ui::ModalForm(parent), Label1(new QLabel(this)), Edit1(new QLineEdit(this)), Label2(new QLabel(this)),
      Button1(new ui::Button(QStringLiteral("Uložit"), this)), Button2(new ui::Button(QStringLiteral("Zpět"), this)),
      Button3(new ui::Button(QStringLiteral("Vyhledat…"), this)), m_connection(connection), m_from(from)
{
    setObjectName(QStringLiteral("Fodkaz"));
    setWindowTitle(QStringLiteral("Změnit odkaz"));
    resize(520, 170);
    setSizeGripEnabled(true);

    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Ten digits at most keep a typed id well within qint64, so target() cannot overflow on it; an
    // empty field is allowed.
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), Edit1));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);

    auto* idLabel = new QLabel(QStringLiteral("&Cíl (id):"), this);
    idLabel->setBuddy(Edit1);
    auto* row = new QHBoxLayout;
    row->addWidget(idLabel);
    row->addWidget(Edit1, 1);
    row->addWidget(Button3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(row);
    layout->addWidget(Label2, 1);
    layout->addLayout(buttons);

    Edit1->setAccessibleName(QStringLiteral("Cíl odkazu, id položky"));
    Button1->setAccessibleName(Button1->text());
    Button2->setAccessibleName(Button2->text());
    Button3->setAccessibleName(QStringLiteral("Vyhledat"));

    connect(Edit1, &QLineEdit::textChanged, this, ui::handler(this, &TFodkaz::Edit1Change));
    connect(Button1, &QPushButton::clicked, this, ui::handler(this, &TFodkaz::Button1Click));
    connect(Button3, &QPushButton::clicked, this, ui::handler(this, &TFodkaz::Button3Click));
    setModalButton(Button2, ui::mrCancel);
    setEscapeButton(Button2);
    // Enter in the id field is "Uložit".
    connect(Edit1, &QLineEdit::returnPressed, Button1, &QPushButton::click);
    Edit1->setFocus();
}

TFodkaz::~TFodkaz() = default;

qint64 TFodkaz::target() const
{
    // An empty field converts to 0, the same as a typed 0, and both count as no id.
    return Edit1->text().toLongLong();
}

void TFodkaz::Edit1Change()
{
    // Cleared before the lookup, so that an id whose read fails or throws cannot pass on the
    // strength of the one before it.
    m_found = false;
    const qint64 id = target();
    if (id == 0) {
        Label2->clear();
        return;
    }
    // Each change of the text reads again: typing 123 looks up 1, 12 and 123 in turn.
    const auto entries = tree::EntryReader(*m_connection).read({id});
    if (entries.empty()) {
        Label2->setText(QStringLiteral("Položka %1 v databázi není.").arg(id));
        return;
    }
    m_found = true;
    const tree::Entry& e = entries.begin()->second;
    // Both texts go into one arg() call, so a "%2" inside the animal's name is not taken for a
    // placeholder.
    Label2->setText(e.animal.isEmpty() ? e.firstLine(200) : QStringLiteral("%1: %2").arg(e.animal, e.firstLine(200)));
}

void TFodkaz::Button1Click()
{
    const qint64 id = target();
    // An id of 0 and an id not found are refused alike, but the message tells which it was.
    if (id == 0 || !m_found) {
        ui::MessageDlg(id == 0 ? QStringLiteral("Napište id položky, nebo ji vyhledejte.")
                               : QStringLiteral("Položka %1 v databázi není.").arg(id),
                       ui::MsgDlgType::Information, ui::mbOK);
        Edit1->setFocus();
        return;
    }
    if (id == m_from) {
        ui::MessageDlg(QStringLiteral("Položka nemůže odkazovat sama na sebe."), ui::MsgDlgType::Information, ui::mbOK);
        Edit1->setFocus();
        return;
    }
    done(QDialog::Accepted);
}

// The column must be set before ShowModal, since the dialog builds its query from it when shown.
// An id taken goes through Edit1, so it is looked up just as a typed one; cancelling leaves the
// field as it was.
void TFodkaz::Button3Click()
{
    Fhledat->sloup = QString(schema::otazka).toLower();
    Fhledat->setWindowTitle(QStringLiteral("    vyhledat v odpovědích"));
    // Only an entry taken now counts: the dialog keeps the one taken at an earlier show.
    if (Fhledat->ShowModal() == ui::mrOk && !Fhledat->vyhl.isEmpty())
        Edit1->setText(Fhledat->vyhl);
    Edit1->setFocus();
}
