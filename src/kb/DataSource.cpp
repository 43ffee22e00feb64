/*
 * Follows one list at a time and relays its signals as dataChanged. A changed row counts only
 * while it is the list's current one. A list that is destroyed is replaced by none, so no dangling
 * pointer stays behind.
 */
#include "kb/DataSource.h"

#include "kb/Query.h"

namespace kb {

void DataSource::setDataSet(Query* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Only the links made here are cut; other connections between the two objects stay.
    for (const auto& c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &Query::currentChanged, this, &DataSource::dataChanged)
                << connect(dataSet, &Query::rowChanged, this,
                           [this](int row) {
                               if (m_dataSet && row == m_dataSet->RecNo())
                                   emit dataChanged();
                           })
                << connect(dataSet, &Query::stateChanged, this, &DataSource::dataChanged)
                << connect(dataSet, &Query::rowsReset, this, &DataSource::dataChanged)
                << connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    emit dataSetChanged(dataSet);
    emit dataChanged();
}

} // namespace kb
