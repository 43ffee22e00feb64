/*
 * Turns wheel and key input into changes of the view's transform, whose horizontal scale is the
 * zoom. A flag records whether the view is fitted: fitAll() sets it, zoomBy() clears it, and
 * resizeEvent() fits again while it is set.
 */
#include "ui/ZoomView.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace ui {

ZoomView::ZoomView(QWidget* parent) : QGraphicsView(parent)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setFocusPolicy(Qt::StrongFocus);
}

void ZoomView::zoomBy(double factor)
{
    m_fitted = false;
    // scale() multiplies the current transform, so the clamped target is divided by the present
    // zoom: 7 * 1.25 = 8.75 is cut to 8 and scales by 8/7.
    const double target = std::clamp(zoom() * factor, MinZoom, MaxZoom);
    if (target != zoom())
        scale(target / zoom(), target / zoom());
}

void ZoomView::fitAll()
{
    // Set even if the scene is still empty, so that a later resize fits the drawing.
    m_fitted = true;
    fit();
}

void ZoomView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_fitted)
        fit();
}

void ZoomView::fit()
{
    if (!scene() || scene()->itemsBoundingRect().isEmpty())
        return;
    fitInView(scene()->itemsBoundingRect().adjusted(-10, -10, 10, 10), Qt::KeepAspectRatio);
    // fitInView() also enlarges a small drawing; the identity transform brings it back to its own
    // size.
    if (zoom() > 1)
        setTransform(QTransform());
    else if (zoom() < MinZoom)
        setTransform(QTransform::fromScale(MinZoom, MinZoom));
}

void ZoomView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // The point under the mouse stays where it is.
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    zoomBy(event->angleDelta().y() > 0 ? Step : 1 / Step);
    setTransformationAnchor(anchor);
    event->accept();
}

void ZoomView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_0:
        fitAll();
        break;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace ui
