/*
 * Draws a path, its filled arrowhead and its text as one graphics item. The setters store the
 * parts, and boundingRect joins their extents for the scene. Painting goes from the path to the
 * head to the text, which is left out when too small on screen.
 */
#include "ui/DrawnShape.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace ui {

namespace {
// Text smaller than this many pixels on the screen cannot be read.
constexpr double readablePixels = 4;
} // namespace

DrawnShape::DrawnShape(const QPainterPath& path, QGraphicsItem* parent) : QGraphicsPathItem(path, parent) {}

void DrawnShape::setArrowHead(const QPolygonF& head)
{
    // Must come before the change: the scene still needs the old bounds to repaint the area being
    // left.
    prepareGeometryChange();
    m_head = head;
}

void DrawnShape::setText(const QString& text, QPointF centre, const QFont& font, const QColor& color)
{
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    // One line more than there are breaks: two breaks give three line spacings, and an empty text
    // still gets one.
    const double height = metrics.lineSpacing() * double(text.count(QLatin1Char('\n')) + 1);
    setText(text, QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), font, color);
}

void DrawnShape::setText(const QString& text, const QRectF& rect, const QFont& font, const QColor& color)
{
    prepareGeometryChange();
    m_lines = text.split(QLatin1Char('\n'));
    m_font = font;
    m_color = color;
    m_textRect = rect;
}

QRectF DrawnShape::boundingRect() const
{
    // A curve lies within its control points, and a round cap or join reaches out half the pen's width.
    const double reach = pen().style() == Qt::NoPen ? 0 : pen().widthF() / 2;
    QRectF r = path().controlPointRect().adjusted(-reach, -reach, reach, reach);
    if (!m_head.isEmpty())
        r |= m_head.boundingRect().adjusted(-1, -1, 1, 1);
    if (!m_lines.isEmpty())
        r |= m_textRect;
    return r;
}

void DrawnShape::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsPathItem::paint(painter, option, widget);
    if (!m_head.isEmpty()) {
        // A fresh pen keeps the head's outline solid where the path's own pen is dashed.
        painter->setPen(QPen(pen().color(), pen().widthF()));
        painter->setBrush(pen().color());
        painter->drawPolygon(m_head);
    }
    const double scale = option->levelOfDetailFromTransform(painter->worldTransform());
    // The font needs a pixel size: a point-sized one reports -1 and would never be painted. At 12
    // pixels and a scale of 0.25 the text comes to 3 and is skipped.
    if (m_lines.isEmpty() || m_font.pixelSize() * scale < readablePixels)
        return;
    painter->setFont(m_font);
    painter->setPen(m_color);
    const double lineHeight = QFontMetricsF(m_font).lineSpacing();
    QRectF line(m_textRect.left(), m_textRect.top(), m_textRect.width(), lineHeight);
    for (const QString& text : m_lines) {
        painter->drawText(line, Qt::AlignCenter, text);
        line.translate(0, lineHeight);
    }
}

} // namespace ui
