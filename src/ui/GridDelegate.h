#pragma once

#include <QStyledItemDelegate>

namespace ui {

class DBGrid;

// Cell editor. Its keys and its focus are the grid's business: Qt's own handling would commit and
// close the editor whatever the list made of the text, and so lose a text the list refuses.
class GridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridDelegate)

public:
    explicit GridDelegate(DBGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The grid is going away: its open editor is torn down without it.
    void detach() { m_grid = nullptr; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    DBGrid* m_grid;
};

} // namespace ui
