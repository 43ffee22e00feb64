#pragma once

#include "ui/DataControl.h"
#include "ui/LineBreaks.h"

#include <QPlainTextEdit>

namespace ui {

// A multi-line text bound to a field; what the user types is written into the row at once.
class DBMemo final : public QPlainTextEdit, public DataControl
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBMemo)

public:
    explicit DBMemo(QWidget* parent = nullptr);

private:
    void showField() override;
    void userEdited();

    bool m_showing = false;
    // The field's line breaks as stored; the memo itself works with LF.
    LineBreaks m_breaks;
};

} // namespace ui
