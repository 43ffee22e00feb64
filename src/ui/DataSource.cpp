/*
 * Merges a list's signals into one dataChanged, so bound controls need not connect to the list
 * themselves.
 */
#include "ui/DataSource.h"

#include "db/Query.h"

namespace ui {

void DataSource::setDataSet(db::Query* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // The former list can live on; without this its signals would keep reaching the new list's
    // controls.
    for (const auto& c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &db::Query::currentChanged, this, &DataSource::dataChanged)
                << connect(dataSet, &db::Query::rowChanged, this,
                           [this](int row) {
                               // Controls show the current row, so a change in another row is not
                               // passed on.
                               if (m_dataSet && row == m_dataSet->RecNo())
                                   emit dataChanged();
                           })
                << connect(dataSet, &db::Query::stateChanged, this, &DataSource::dataChanged)
                << connect(dataSet, &db::Query::rowsReset, this, &DataSource::dataChanged)
                << connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    emit dataSetChanged(dataSet);
    emit dataChanged();
}

} // namespace ui
