#pragma once

#include "history/Version.h"
#include "ui/ModalForm.h"

#include <vector>

class QTreeWidget;

namespace db {
class Connection;
}

namespace ui {
class Button;
}

// "Smazané položky": the entries deleted and not back, the latest deletion first, with the time each
// was deleted and its last text, also those whose id another entry holds now. "Obnovit" puts the
// selected one back under its old id, or, when another entry holds that id now and the user agrees,
// under a new one; one that a restore brought back since the list was read is said to be back, and
// not restored again.
class TFsmazane final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFsmazane)

public:
    explicit TFsmazane(db::Connection* connection, QWidget* parent = nullptr);
    ~TFsmazane() override;

    // Shows the list modally; when the table keeps no history it says so and shows nothing.
    void ShowList();
    // Reads the deleted entries into the list.
    void load();

    QTreeWidget* ListView1;
    ui::Button* Button1; // Obnovit
    ui::Button* Button2; // Zavřít

    enum Column { ColId, ColDeleted, ColAnimal, ColText };

    const std::vector<history::Version>& entries() const { return m_entries; }
    // The ids that entries were put back under since the window was shown.
    const std::vector<qint64>& restoredIds() const { return m_restoredIds; }

    void Button1Click();

private:
    db::Connection* m_connection;
    std::vector<history::Version> m_entries;
    std::vector<qint64> m_restoredIds;
};
