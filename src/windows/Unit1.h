#pragma once

#include "update/UpdateChannel.h"
#include "update/UpdateSettings.h"

#include <QMainWindow>
#include <QString>
#include <QVariant>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;

namespace db {
class Connection;
class Query;
struct Settings;
} // namespace db

namespace ui {
class DataSource;
class Button;
class DBGrid;
} // namespace ui

// The main window: every entry of the knowledge base in an editable grid, and the commands that
// open the editor, check for a newer build and quit.
class StatusLine;

class TForm1 final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

public:
    // Connects with `connection` as it is created; the update check uses `updateSettings` and keeps its
    // files in `programFolder`.
    // The update check fetches nothing when `updateChannel` leaves updates to the system's packages.
    TForm1(const db::Settings& connection, update::UpdateSettings updateSettings, QString programFolder,
           update::UpdateChannel updateChannel = update::UpdateChannel::Program, QWidget* parent = nullptr);
    ~TForm1() override;

    db::Connection* FDConnection1;
    db::Query* FDQuery1;
    ui::DataSource* DataSource1;
    QMenuBar* MainMenu1;
    QMenu* Hlavnnabdka1;
    QMenu* Konec1;
    QAction* Opravdu1;
    QFrame* Panel1;
    ui::DBGrid* DBGrid1;
    ui::Button* Button1;
    ui::Button* Button2;
    QAction* Pidat1;
    QAction* Opravit1;
    // The current entry deleted, as Ctrl+Delete in the grid.
    QAction* Smazat1;
    // Reads the list again (F5): what other users added, changed or deleted shows.
    QAction* Obnovit1;
    // Ctrl+F: the next entry whose text holds a phrase, searched on the server.
    QAction* Najt1;
    // The versions the server kept of the current entry, and the deleted entries (its system versioning).
    QAction* Historie1;
    QAction* Smazanpoloky1;
    QMenu* Servis1;
    QAction* Kontrolanovverze1;
    QAction* Pipojen1; // the connection window, on the settings in use
    // The decision tree: seen as a tree, checked for broken links and loops, walked as a pet owner would.
    QMenu* Strom1;
    QAction* Stromodaktulnpoloky1;
    QAction* Stromodkoen1;
    QAction* Kontrolaodkaz1;
    QAction* Vyzkouet1;
    QAction* Diagram1;

    void Opravdu1Click();
    void Button1Click();
    void Button2Click();
    void Obnovit1Click();
    void Kontrolanovverze1Click();
    void FormCreate();
    void FormShow();
    void Stromodaktulnpoloky1Click();
    void Stromodkoen1Click();
    void Kontrolaodkaz1Click();
    void Vyzkouet1Click();
    void Diagram1Click();
    void Najt1Click();

    // Makes the next entry after the current one (from the first again at the end) whose text holds
    // `phrase`, in any letter case, the current row; false, after saying so, when none does.
    bool findNext(const QString& phrase);
    void Historie1Click();
    void Smazanpoloky1Click();

    // Makes the entry the main list's current row (Locate) and opens it in the editor as "Opravit"
    // does; false, after saying so, when the list has no such entry.
    bool editEntry(qint64 id);

    // The status bar's number of entries, server and encryption.
    const StatusLine* statusLine() const { return m_statusLine; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // However the program is ended ("Opravdu", Ctrl+Q, the close box), a changed row is saved, dropped
    // or kept with the window open, as the user answers.
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutControls();
    // "pawDesk – database @ server": the server in use, or the first one set before any answered.
    void showTitle();
    // Reads the main list again after the history wrote to the table, unless a row is pending.
    void showRestored();

    update::UpdateSettings m_updateSettings;
    QString m_programFolder;
    update::UpdateChannel m_updateChannel;
    bool m_shown = false;
    // The busy cursor held while a reconnect waits for a host (events are handled meanwhile).
    bool m_connectingCursor = false;
    QString m_findPhrase;
    StatusLine* m_statusLine = nullptr;
};

extern TForm1* Form1;
