#pragma once

#include "db/Settings.h"
#include "ui/ModalForm.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace ui {
class Button;
}

// "Připojení": the server, port, database, user, password and encryption that the settings file's
// [Connection] holds, with "Vyzkoušet spojení" to try them at once. OK writes them into the file
// (db::SettingsWriter) and the password into the desktop's keyring when one runs, else into the file.
// The program reads the file at start, so what is saved counts from the next start.
class ConnectionWindow final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionWindow)

public:
    // `current`: the settings shown at first; `path`: the file OK writes.
    ConnectionWindow(const db::Settings& current, QString path, QWidget* parent = nullptr);
    ~ConnectionWindow() override;

    // "Servis" → "Připojení…": the window on the settings in use, writing the file they were read from;
    // once saved, says from when the new settings count.
    static void editSaved(const db::Settings& inUse, QWidget* parent);
    // Start-up without a settings file: the window on empty settings, writing `path`; false when the
    // user cancelled.
    static bool firstRun(const QString& path);

    QLineEdit* m_server;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QComboBox* m_sslMode;
    QLabel* m_result; // what "Vyzkoušet spojení" found, or why OK cannot save
    ui::Button* m_test;
    ui::Button* m_ok;
    ui::Button* m_cancel;

    // The settings as the window shows them (the file's other keys as they were read).
    db::Settings settings() const;
    // After OK: whether the password went into the keyring.
    bool passwordInKeyring() const { return m_saved.passwordInKeyring; }

    void testClick();
    void okClick();

private:
    // The settings, or empty with the reason in the result line.
    std::optional<db::Settings> checked();
    void showResult(const QString& text);

    db::Settings m_current;
    QString m_path;
    db::Settings m_saved;
};
