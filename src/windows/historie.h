#pragma once

#include "history/Version.h"
#include "ui/ModalForm.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class QLabel;
class QTableWidget;
class QTreeWidget;

namespace db {
class Connection;
class Query;
} // namespace db

namespace history {
class EntryHistory;
}

namespace ui {
class Button;
}

// "Historie": the versions of one entry that the server kept, newest first, each with the time it was
// written and replaced; the selected one's values beside those of the version before, the changed
// ones marked. "Obnovit tuto verzi" writes the selected version's values back as an ordinary edit.
class TFhistorie final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFhistorie)

public:
    explicit TFhistorie(db::Connection* connection, QWidget* parent = nullptr);
    ~TFhistorie() override;

    // Shows the versions of entry `id` modally. "Obnovit tuto verzi" writes the changed columns
    // through a list of the entry in edit state and posts them; with `pendingRow` (the editor's row,
    // in edit state on this entry) it writes them into that row instead, for the editor's "Uložit".
    // When the table keeps no history, or the entry is new, it says so and shows nothing.
    void ShowFor(qint64 id, db::Query* pendingRow = nullptr);
    // Reads the versions of entry `id` into the window (ShowFor without showing it).
    void load(qint64 id);

    // True when the server keeps the table's history; otherwise says so and names the command that
    // makes it keep one.
    static bool historyKept(history::EntryHistory& history);

    QLabel* Label1;            // which entry
    QTreeWidget* ListView1;    // the versions
    QTableWidget* StringGrid1; // the selected version's values and those of the version before
    ui::Button* Button1;       // Obnovit tuto verzi
    ui::Button* Button2;       // Zavřít

    enum Column { ColWritten, ColReplaced, ColChanged, ColText };
    enum GridColumn { GridName, GridValue, GridBefore };

    const std::vector<history::Version>& versions() const { return m_versions; }
    // A version was written back since the window was shown.
    bool restored() const { return m_restored; }

    void Button1Click();

private:
    void showSelected();
    // The selected version's index in versions(), or -1.
    int selectedIndex() const;

    db::Connection* m_connection;
    db::Query* m_pendingRow = nullptr;
    qint64 m_id = 0;
    std::vector<history::Version> m_versions;
    bool m_restored = false;
};
