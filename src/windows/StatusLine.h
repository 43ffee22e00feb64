#pragma once

#include <QObject>

class QLabel;
class QStatusBar;

namespace db {
class Connection;
class Query;
} // namespace db

// The main window's status bar: how many entries the table holds, the server in use and whether the
// link to it is encrypted. The number is counted on the server as the list opens or is read again, and
// follows the entries the user adds and deletes; a connect names its host there while it waits.
class StatusLine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLine)

public:
    StatusLine(QStatusBar* bar, db::Connection* connection, db::Query* list);

    // "3 položky", or empty while the number is not known.
    QString entriesText() const;
    QString serverText() const;
    QString encryptionText() const;

private:
    void count();
    void showCount();
    void showLink();
    void stateChanged();
    void rowLeaving();

    QStatusBar* m_bar;
    db::Connection* m_connection;
    db::Query* m_list;
    QLabel* m_entries;
    QLabel* m_server;
    QLabel* m_encryption;
    qint64 m_count = -1;
    // Whether the list was adding a row when its state last changed, and whether that row left the list
    // unsaved (a new row cancelled leaves before the state tells).
    bool m_inserting = false;
    bool m_insertDropped = false;
};
