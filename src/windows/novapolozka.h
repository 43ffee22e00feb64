#pragma once

#include "ui/ModalForm.h"

#include <functional>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ui {
class Button;
}

// Asks for what a new entry of the tree holds: its text, its animal (the parent's, to begin with)
// and the doctor flag. "Uložit" writes it (setSave) and closes with OK once it is written; a write
// refused keeps the dialog open with what was typed.
class TFnovapolozka final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFnovapolozka)

public:
    explicit TFnovapolozka(QWidget* parent = nullptr);
    ~TFnovapolozka() override;

    QLabel* Label1; // where the entry goes
    QPlainTextEdit* Memo1;
    QLineEdit* Edit1; // the animal
    QCheckBox* CheckBox1;
    ui::Button* Button1; // Uložit
    ui::Button* Button2; // Zpět

    // What "Uložit" runs with the dialog still open; it returns false when nothing was written (the user
    // chose so in a conflict), and what it raises is shown. Either way the dialog stays.
    void setSave(std::function<bool()> save) { m_save = std::move(save); }

    void Button1Click();

private:
    std::function<bool()> m_save;
};
