#pragma once

#include <QFont>
#include <QGraphicsPathItem>
#include <QStringList>

namespace ui {

// A shape of a drawing with what goes with it: a filled arrowhead and centred lines of text. The
// text is painted only where it can be read, so a large drawing seen whole is quick to paint.
class DrawnShape final : public QGraphicsPathItem
{
public:
    explicit DrawnShape(const QPainterPath& path, QGraphicsItem* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DrawnShape)

    void setArrowHead(const QPolygonF& head);
    // Lines of text centred on `centre`, in the font and colour given.
    void setText(const QString& text, QPointF centre, const QFont& font, const QColor& color);
    // The same where the caller has measured the lines already: `rect` holds them, one under another.
    void setText(const QString& text, const QRectF& rect, const QFont& font, const QColor& color);
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    // Where the lines are painted, one under another, and in what font.
    QRectF textRect() const { return m_textRect; }
    QFont font() const { return m_font; }

    // The path's control points widened by half the pen, not its stroke: stroking thousands of curves
    // to find their bounds costs more than drawing them. An open path's pen must have round caps and
    // joins, so that the stroke reaches no further.
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPolygonF m_head;
    QStringList m_lines;
    QRectF m_textRect;
    QFont m_font;
    QColor m_color;
};

} // namespace ui
