/*
 * Collects the text, animal and doctor flag of a new entry in public controls, which the code that
 * opens the dialog can fill and read. Button1Click is the only way to an accepted result: it
 * refuses a blank text, runs the save function if one is set, and calls done() last. "Zpět" and
 * Esc cancel without running it.
 */
#include "windows/novapolozka.h"

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/MessageBoxes.h"
#include "ui/ShownText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFnovapolozka::TFnovapolozka(QWidget* parent)
    : ui::ModalForm(parent), Label1(new QLabel(this)), Memo1(new QPlainTextEdit(this)), Edit1(new QLineEdit(this)),
      CheckBox1(new QCheckBox(QStringLiteral("&volat lékaře"), this)),
      Button1(new ui::Button(QStringLiteral("Uložit"), this)), Button2(new ui::Button(QStringLiteral("Zpět"), this))
{
    setObjectName(QStringLiteral("Fnovapolozka"));
    setWindowTitle(QStringLiteral("Nová položka"));
    resize(520, 300);
    setSizeGripEnabled(true);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab goes on to the animal field instead of putting a tab character into the text.
    Memo1->setTabChangesFocus(true);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);

    auto* form = new QFormLayout;
    auto* textLabel = new QLabel(QStringLiteral("&Text:"), this);
    textLabel->setBuddy(Memo1);
    auto* animalLabel = new QLabel(QStringLiteral("&Zvíře:"), this);
    animalLabel->setBuddy(Edit1);
    form->addRow(textLabel, Memo1);
    form->addRow(animalLabel, Edit1);
    form->addRow(QString(), CheckBox1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    Memo1->setAccessibleName(QStringLiteral("Text"));
    Edit1->setAccessibleName(QStringLiteral("Zvíře"));
    Button1->setAccessibleName(Button1->text());
    Button2->setAccessibleName(Button2->text());

    // Not a modal button, unlike "Zpět": the dialog must stay open when the text is blank or the
    // save does not succeed.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    setModalButton(Button2, ui::mrCancel);
    setEscapeButton(Button2);
    Memo1->setFocus();
}

TFnovapolozka::~TFnovapolozka() = default;

void TFnovapolozka::Button1Click()
{
    // Spaces and line breaks alone count as no text. The trimming serves this test only; what was
    // typed is not changed.
    if (ui::shownText(Memo1).trimmed().isEmpty()) {
        ui::MessageDlg(QStringLiteral("Napište text nové položky."), ui::MsgDlgType::Information, ui::mbOK);
        Memo1->setFocus();
        return;
    }
    // Without a save function the dialog accepts at once, and writing is left to the caller.
    if (m_save) {
        try {
            // False means nothing was written, so the dialog stays without a further message.
            if (!m_save()) {
                Memo1->setFocus();
                return;
            }
        } catch (...) {
            // Refused (a character the code page cannot hold, the server went away): the typed text stays.
            ui::Application::HandleException(std::current_exception());
            Memo1->setFocus();
            return;
        }
    }
    done(QDialog::Accepted);
}
