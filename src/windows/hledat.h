#pragma once

#include "ui/ModalForm.h"
#include "windows/PhraseSearch.h"

#include <QString>

#include <optional>

class QLabel;
class QTimer;

namespace db {
class Connection;
class Query;
} // namespace db

namespace ui {
class DataSource;
class AutoSelectEdit;
class Button;
class DBGrid;
} // namespace ui

// The answer search dialog: lists one column of every entry, narrows the list by a typed phrase
// half a second after the last key release, and hands back the id of the entry taken.
class TFhledat final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFhledat)

public:
    explicit TFhledat(db::Connection* connection, QWidget* parent = nullptr);
    ~TFhledat() override;

    ui::DataSource* DataSource1;
    ui::DBGrid* DBGrid1;
    ui::AutoSelectEdit* Edit1;
    QTimer* Timer1;
    QLabel* Label1;
    ui::Button* Button1;
    ui::Button* Button2;
    db::Query* FDQuery2;

    // The column listed, set by the caller before each show.
    QString sloup;
    // The id taken by "převzít", as decimal text; kept from one show to the next.
    QString vyhl;

    void Edit1KeyDown();
    void Edit1KeyUp();
    void Edit1Change();
    void Timer1Timer();
    void FDQuery2FilterRecord(db::Query& dataSet, bool& accept);
    void Button1Click();
    void DBGrid1DblClick();

protected:
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The listed column's search, made at each show: the column may change between shows.
    std::optional<PhraseSearch> m_search;
};

extern TFhledat* Fhledat;
