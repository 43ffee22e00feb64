#pragma once

#include <QWidget>
#include <QtGlobal>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace db {
class Connection;
}

namespace tree {
struct Entry;
class EntryRow;
class EntryWriter;
} // namespace tree

namespace ui {
class Button;
}

// The panel beside the tree in which "Upravit" edits one entry: its text, animal, doctor flag and
// three links, written back through a list of that one row (tree::EntryRow). The window that holds it
// opens it, and wires "Uložit" and "Zpět" to what it does around saving and leaving.
class EntryPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryPanel)

public:
    // `writer` tells the value an empty link holds in the table.
    EntryPanel(db::Connection& connection, tree::EntryWriter& writer, QWidget* parent = nullptr);
    ~EntryPanel() override;

    QLabel* Label2; // which entry
    QPlainTextEdit* Memo1;
    QLineEdit* Edit1; // the animal
    QCheckBox* CheckBox1;
    QLineEdit* Edit2;     // Ano
    QLineEdit* Edit3;     // Ne
    QLineEdit* Edit4;     // Nevím
    ui::Button* Button10; // Uložit
    ui::Button* Button11; // Zpět

    // Reads the entry and shows it in the panel; raises when it is not in the table.
    void open(qint64 id);
    // Writes what was changed of the entry and returns its id, for the tree to show it anew; none while
    // the panel stays open: no entry is open, or a colleague's change or deletion met the save and the
    // user kept the entry pending (the panel then shows what the user chose to keep).
    std::optional<qint64> save();
    // The entry being edited, if any.
    std::optional<qint64> editingId() const;
    // Drops the entry read and hides the panel.
    void leave();
    // Drops the entry read (the window closes).
    void forget();

private:
    void showEntry(const tree::Entry& entry);

    db::Connection& m_connection;
    tree::EntryWriter& m_writer;
    std::unique_ptr<tree::EntryRow> m_editing;
};
