#pragma once

#include "ui/ModalForm.h"

#include <QSize>

class QFrame;
class QLabel;
class QPlainTextEdit;

namespace db {
class Connection;
class Query;
} // namespace db

namespace ui {
class DataSource;
class Button;
class DBCheckBox;
class DBEdit;
class DBGrid;
class DBMemo;
} // namespace ui

// The question/answer editor: the text, the doctor flag and the yes/no links of the main list's
// current row, with the list of all answers to link to.
class TFotazka final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFotazka)

public:
    // The answers list runs on `connection`, which must be open: the list is read at once.
    explicit TFotazka(db::Connection* connection, QWidget* parent = nullptr);
    ~TFotazka() override;

    // The client area the window was drawn for; it opens at this size where the screen holds it.
    static constexpr QSize defaultSize{1294, 439};

    QFrame* Panel1;
    QFrame* Panel2;
    QLabel* Panel2Caption;
    ui::Button* Button5;
    ui::DBGrid* DBGrid1;
    QFrame* Panel3;
    ui::Button* Button1;
    ui::Button* Button2;
    ui::Button* Button3;
    ui::Button* Button4;
    ui::DBEdit* DBEdit1;
    ui::DBEdit* DBEdit2;
    ui::DBCheckBox* DBCheckBox1;
    ui::DBMemo* DBMemo1;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    ui::DataSource* DataSource1;
    db::Query* FDQuery12;
    ui::DataSource* DataSource12;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    // "Historie": the versions of the edited entry; one chosen there goes into the row, for "Uložit".
    ui::Button* Button6;
    void Button6Click();

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow() override;
    void FormClose() override;

private:
    // The constructor's two halves: the controls, laid out and wired to their handlers; then the
    // controls bound to the edited row and the answers list, which is read at once.
    void createControls();
    void bindControls();
    // The row the editor edits: the current row of the list that DataSource1 names.
    db::Query& row() const;
    // The window's and the text's accessible description name the edited entry, or say that it is new.
    void describeEntry();
    void setLink(const QString& field, const QString& question, QPlainTextEdit* memo);
    void fitIdColumn();

    bool m_placed = false; // centred at its first show
    // The texts of the entries the row's yes and no links name, beside the links.
    void showLinkTexts();
    // F5: the answers list and the link texts read again.
    void readAnswersAgain();
};

extern TFotazka* Fotazka;
