#include "ui/LiveText.h"

#include <QAccessibleWidget>
#include <QLabel>

#include <mutex>

namespace ui {

namespace {

const char* const roleProperty = "pawdeskLiveRole";

class AccessibleLiveText final : public QAccessibleWidget
{
public:
    AccessibleLiveText(QLabel* label, QAccessible::Role role) : QAccessibleWidget(label, role) {}

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return own;
    }
};

QAccessibleInterface* liveTextFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel") || !object)
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new AccessibleLiveText(static_cast<QLabel*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void LiveText::make(QLabel* label, QAccessible::Role role)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(liveTextFactory); });
    label->setProperty(roleProperty, int(role));
    // A label announces its first text as it is made, and that asks for its interface, which is kept:
    // the one made before the label became live goes, so that the next query makes the live one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void LiveText::announce(QLabel* label)
{
    // A label that comes into view is raised as shown by the toolkit itself.
    const bool wasShowing = label->isVisible();
    label->show();
    if (!wasShowing)
        return;
    QAccessibleEvent shown(label, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace ui
