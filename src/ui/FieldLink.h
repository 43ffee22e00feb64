#pragma once

#include "ui/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace db {
class Query;
} // namespace db

namespace ui {

// Binds one data-aware control to a field of the current row of a data source's list.
class FieldLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FieldLink)

public:
    explicit FieldLink(QObject* parent = nullptr) : QObject(parent) {}

    void setDataSource(ui::DataSource* source);
    void setDataField(const QString& name);

    // The field's value in the current row; empty when there is none.
    QString text() const;
    bool isNull() const;
    // The field's value as read from the server, before the pending row's changes.
    QString storedText() const;
    bool available() const;
    // Writes into the current row (a browsing row enters edit state).
    void write(const QString& value);

signals:
    // The control shows the field again.
    void refresh();

private:
    db::Query* query() const;
    int fieldIndex() const;

    QPointer<ui::DataSource> m_source;
    QString m_field;
    QMetaObject::Connection m_link;
};

} // namespace ui
