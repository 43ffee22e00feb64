#pragma once

#include "db/Query.h"

#include <QObject>
#include <QPointer>

namespace ui {

// Names the list whose current row the controls bound to it show and edit. Naming another list
// rebinds them at once.
class DataSource final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataSource)

public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}

    db::Query* DataSet() const { return m_dataSet; }
    void setDataSet(db::Query* dataSet);

signals:
    void dataSetChanged(db::Query* dataSet);
    // The current row moved, its values or the list's state changed, or the list was (re)read.
    void dataChanged();

private:
    QPointer<db::Query> m_dataSet;
    QList<QMetaObject::Connection> m_links;
};

} // namespace ui
