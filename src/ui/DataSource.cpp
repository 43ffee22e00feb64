#include "ui/DataSource.h"

#include "kb/Query.h"

namespace ui {

void DataSource::setDataSet(kb::Query* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    for (const auto& c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &kb::Query::currentChanged, this, &DataSource::dataChanged)
                << connect(dataSet, &kb::Query::rowChanged, this,
                           [this](int row) {
                               if (m_dataSet && row == m_dataSet->RecNo())
                                   emit dataChanged();
                           })
                << connect(dataSet, &kb::Query::stateChanged, this, &DataSource::dataChanged)
                << connect(dataSet, &kb::Query::rowsReset, this, &DataSource::dataChanged)
                << connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    emit dataSetChanged(dataSet);
    emit dataChanged();
}

} // namespace ui
