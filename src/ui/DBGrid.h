#pragma once

#include "ui/GridColumn.h"
#include "ui/GridKeyMap.h"

#include <QAbstractItemDelegate>
#include <QFlags>
#include <QPointer>
#include <QTableView>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class QLineEdit;

namespace db {
class Query;
} // namespace db

namespace ui {

class DataSource;
class QueryModel;

// A grid over the list that a data source names. Moving to another row settles the pending row;
// with editing on, cells are edited in place and Down on the last row appends a row.
class DBGrid final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBGrid)

public:
    enum Option {
        dgEditing = 0x1,
        dgTitles = 0x2,
        dgIndicator = 0x4,
        dgColumnResize = 0x8,
        dgColLines = 0x10,
        dgRowLines = 0x20,
        dgTabs = 0x40,
        dgRowSelect = 0x80,
        dgAlwaysShowSelection = 0x100,
        dgConfirmDelete = 0x200,
        dgCancelOnExit = 0x400,
        dgTitleClick = 0x800,
        dgTitleHotTrack = 0x1000, // the header already highlights the title under the mouse
    };
    Q_DECLARE_FLAGS(Options, Option)
    static constexpr Options DefaultOptions{dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                            dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit | dgTitleClick |
                                            dgTitleHotTrack};

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(ui::DataSource* source);
    db::Query* query() const;

    void setOptions(Options options);
    Options options() const { return m_options; }
    void setColumns(std::vector<GridColumn> columns);
    // A read-only grid changes nothing in its list, not even by Ctrl+Delete.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Asked after "Delete record?" and OK; false keeps the row.
    void setDeleteCheck(std::function<bool()> check) { m_deleteCheck = std::move(check); }
    // Offered a cell's changed text, by the column's name, before the list takes it; what it raises
    // refuses the text as the list's own refusals do.
    using CellCheck = std::function<void(const QString& field, const QString& text)>;
    void setCellCheck(CellCheck check);

    bool isEditing() const;
    // Deletes the current row as Ctrl+Delete does: asked first, then the delete check.
    void deleteCurrentRow() { m_keys.deleteCurrentRecord(); }
    // The open cell editor of the current cell, or none.
    QLineEdit* openEditor() const;

signals:
    void dblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Typed letters never move the current row: a key that cannot edit a cell does nothing.
    void keyboardSearch(const QString&) override {}

private:
    friend class GridDelegate;
    friend class GridKeyMap;

    void bindEditorToList();
    void followQuery();
    // Has the list read the rows in view that it has not read yet, once the current event is done.
    void queueReadShownRows();
    void readShownRows();
    void scrollBarReleased();
    void focusMoved(QWidget* old, QWidget* now);
    void applyColumnWidths();
    void applyPalette();

    // Writes the open cell's text into the row; raises what the list refuses (the cell stays open).
    void applyEditorText();
    void applyEditorText(const QModelIndex& cell);
    // The grid's keys, with its cell open in `editor` or closed (null): true when the grid took the key.
    bool gridKey(QKeyEvent* event, QLineEdit* editor);
    void submitEditor(QLineEdit* editor);
    void editorLosesFocus(QLineEdit* editor);
    // Puts the view back on `cell` without settling anything (a move that failed).
    void restoreCurrent(const QModelIndex& cell);
    // After a key or a click whose move the list refused: the selection follows the current cell again.
    void keepSelectionOnCurrent();
    // Shows a refusal of the open cell's text, keeping the cell open with the focus.
    void reportKeepingEditor(std::exception_ptr error);
    void reportDeferredRefusal();

    GridKeyMap m_keys{*this};
    QueryModel* m_model = nullptr;
    QPointer<db::Query> m_editorList; // the list whose open editors include this grid
    Options m_options = DefaultOptions;
    bool m_syncing = false;
    bool m_removingRows = false;
    bool m_readOnly = false;
    bool m_moveRefused = false; // a move was refused during the key or click being handled
    bool m_readQueued = false;
    bool m_draggedToEnd = false;            // the scroll bar was dragged to its bottom
    std::exception_ptr m_commitRefusal;     // set by a commit that Qt started, read as it closes the editor
    std::exception_ptr m_unreportedRefusal; // refused as the focus left, not shown yet
    std::function<bool()> m_deleteCheck;
    CellCheck m_cellCheck;
};

} // namespace ui

Q_DECLARE_OPERATORS_FOR_FLAGS(ui::DBGrid::Options)
