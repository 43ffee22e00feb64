#pragma once

#include <QString>

class QObject;

namespace ui {

class DataSource;
class FieldLink;

// What the data-aware controls share: a field of the current row of a data source's list, shown
// again whenever that row or the list changes.
class DataControl
{
public:
    void setDataSource(DataSource* source);
    void setDataField(const QString& name);

protected:
    // `owner` is the control itself, which owns the link.
    explicit DataControl(QObject* owner);
    virtual ~DataControl() = default;
    Q_DISABLE_COPY_MOVE(DataControl)

    // Shows the field of the current row again.
    virtual void showField() = 0;
    // Writes a value the user gave into the row; what the list refuses is reported and the field is
    // shown again. False when it was refused.
    bool writeField(const QString& value);
    FieldLink& link() const { return *m_link; }

private:
    FieldLink* m_link;
};

} // namespace ui
