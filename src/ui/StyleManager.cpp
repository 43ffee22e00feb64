#include "ui/StyleManager.h"

#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

namespace ui {

bool StyleManager::TrySetStyle(const QString& name, bool showErrors)
{
    QFile file(QStringLiteral(":/styles/%1.qss").arg(name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (showErrors)
            MessageDlg(QStringLiteral("Style '%1' not found").arg(name), MsgDlgType::Error, mbClose);
        return false;
    }
    // The sheet draws on the Fusion style, which looks the same on every platform.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

} // namespace ui
