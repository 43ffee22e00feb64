#pragma once

#include <QGraphicsView>

namespace ui {

// A view of a drawing that zooms and pans: Ctrl+wheel, "+" and "-" zoom, "0" shows it whole, a drag
// with the mouse or the arrow keys move it.
class ZoomView final : public QGraphicsView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZoomView)

public:
    explicit ZoomView(QWidget* parent = nullptr);

    static constexpr double MinZoom = 0.05;
    static constexpr double MaxZoom = 8.0;
    static constexpr double Step = 1.25;

    double zoom() const { return transform().m11(); }
    void zoomIn() { zoomBy(Step); }
    void zoomOut() { zoomBy(1 / Step); }
    // The whole drawing in view, never larger than its own size; it stays whole as the view is
    // resized, until zoomed.
    void fitAll();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void zoomBy(double factor);
    void fit();

    bool m_fitted = false;
};

} // namespace ui
