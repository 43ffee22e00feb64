#include "windows/StatusLine.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "schema/Schema.h"
#include "text/xProcs.h"

#include <QLabel>
#include <QStatusBar>

StatusLine::StatusLine(QStatusBar* bar, db::Connection* connection, db::Query* list)
    : QObject(bar), m_bar(bar), m_connection(connection), m_list(list), m_entries(new QLabel(bar)),
      m_server(new QLabel(bar)), m_encryption(new QLabel(bar))
{
    m_entries->setObjectName(QStringLiteral("entries"));
    m_server->setObjectName(QStringLiteral("server"));
    m_encryption->setObjectName(QStringLiteral("encryption"));
    // The number on the left, where a connect's message takes its place while it waits.
    bar->addWidget(m_entries);
    bar->addPermanentWidget(m_server);
    bar->addPermanentWidget(m_encryption);
    connect(list, &db::Query::rowsReset, this, &StatusLine::count);
    connect(list, &db::Query::stateChanged, this, &StatusLine::stateChanged);
    connect(list, &db::Query::rowAboutToBeRemoved, this, &StatusLine::rowLeaving);
    connect(connection, &db::Connection::connectedChanged, this, &StatusLine::showLink);
    connect(connection, &db::Connection::connectingEnded, this, &StatusLine::showLink);
    connect(connection, &db::Connection::serverInUseChanged, this, &StatusLine::showLink);
    showLink();
    showCount();
}

QString StatusLine::entriesText() const
{
    return m_entries->text();
}

QString StatusLine::serverText() const
{
    return m_server->text();
}

QString StatusLine::encryptionText() const
{
    return m_encryption->text();
}

void StatusLine::count()
{
    if (!m_list->Active()) {
        m_count = -1;
        showCount();
        return;
    }
    // A list read in pages knows only the rows it has read; the server counts the rest. Not being able
    // to count is no reason to stop what read the list: the number is left out then.
    try {
        const QList<qlonglong> n = db::Statement::integers(
            *m_connection, QStringLiteral("select count(*) from %1").arg(schema::table).toUtf8(), {},
            QStringLiteral("Cannot count the entries"));
        m_count = n.value(0, -1);
    } catch (const db::Error&) {
        m_count = -1;
    }
    m_inserting = m_list->state() == db::Query::State::Insert;
    showCount();
}

void StatusLine::showCount()
{
    m_entries->setText(m_count < 0 ? QString()
                                   : xProcs::czechPlural(m_count, QStringLiteral("%1 položka"),
                                                         QStringLiteral("%1 položky"), QStringLiteral("%1 položek")));
}

void StatusLine::showLink()
{
    if (!m_connection->Connected()) {
        m_server->clear();
        m_encryption->clear();
        return;
    }
    m_server->setText(QStringLiteral("Server: %1").arg(m_connection->serverInUse()));
    const QString cipher = m_connection->cipher();
    m_encryption->setText(cipher.isEmpty() ? QStringLiteral("Spojení nešifrované")
                                           : QStringLiteral("Spojení šifrované (%1)").arg(cipher));
}

void StatusLine::stateChanged()
{
    const bool inserting = m_list->state() == db::Query::State::Insert;
    // A new row that became a stored one, not one that left the list unsaved.
    if (m_inserting && !inserting && !m_insertDropped && m_list->state() == db::Query::State::Browse && m_count >= 0) {
        ++m_count;
        showCount();
    }
    m_inserting = inserting;
    m_insertDropped = false;
}

void StatusLine::rowLeaving()
{
    // A new row cancelled leaves while the list still counts as adding it.
    if (m_inserting) {
        m_insertDropped = true;
        return;
    }
    if (m_count > 0) {
        --m_count;
        showCount();
    }
}
