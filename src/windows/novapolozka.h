#pragma once

#include "ui/ModalForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ui {
class Button;
}

// Asks for what a new entry of the tree holds: its text, its animal (the parent's, to begin with)
// and the doctor flag. "Uložit" closes it with OK once a text is written.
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

    void Button1Click();
};
