#pragma once

#include "ui/ModalForm.h"

#include <QtGlobal>

class QLabel;
class QLineEdit;

namespace db {
class Connection;
}

namespace ui {
class Button;
}

// Picks the entry a link goes to: its id typed, with the entry's text shown at once, or found with
// the search dialog. "Uložit" closes it with OK when the id names an entry.
class TFodkaz final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFodkaz)

public:
    // `from` is the entry whose link is set: a link to itself is refused.
    TFodkaz(db::Connection* connection, qint64 from, QWidget* parent = nullptr);
    ~TFodkaz() override;

    QLabel* Label1;      // which link
    QLineEdit* Edit1;    // the target's id
    QLabel* Label2;      // the target's text
    ui::Button* Button1; // Uložit
    ui::Button* Button2; // Zpět
    ui::Button* Button3; // Vyhledat…

    // The id typed, 0 when none.
    qint64 target() const;

    void Edit1Change();
    void Button1Click();
    void Button3Click();

private:
    db::Connection* m_connection;
    qint64 m_from;
    bool m_found = false;
};
