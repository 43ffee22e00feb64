/*
 * Stores window layout under keys that begin with the window's objectName, so that name must be
 * set before save or restoreGeometry runs, and columnWidths must be given the same one.
 */
#include "windows/WindowState.h"

#include "ui/DBGrid.h"

#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {
QSettings file()
{
    return QSettings(WindowState::path(), QSettings::IniFormat);
}
} // namespace

QString WindowState::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pawdesk/window.ini");
}

QList<int> WindowState::columnWidths(const QString& window)
{
    QList<int> widths;
    for (const QString& w : file().value(window + QStringLiteral("/columns")).toStringList()) {
        bool ok = false;
        // One bad entry discards the whole list: from 80, x, 120, skipping the x would put 120 on
        // the second column.
        const int width = w.toInt(&ok);
        // A width edited by hand into nonsense is not taken.
        if (!ok || width < 4 || width > 10000)
            return {};
        widths << width;
    }
    return widths;
}

bool WindowState::restoreGeometry(QWidget* window)
{
    const QByteArray geometry = file().value(window->objectName() + QStringLiteral("/geometry")).toByteArray();
    return !geometry.isEmpty() && window->restoreGeometry(geometry);
}

void WindowState::save(QWidget* window, const ui::DBGrid* grid)
{
    // The values reach the disk at the latest when this object is destroyed on return.
    QSettings state = file();
    state.setValue(window->objectName() + QStringLiteral("/geometry"), window->saveGeometry());
    // Without a grid or model, widths kept earlier stay untouched.
    if (grid && grid->model()) {
        QStringList widths;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            widths << QString::number(grid->columnWidth(c));
        state.setValue(window->objectName() + QStringLiteral("/columns"), widths);
    }
}
