#pragma once

#include "ui/ModalForm.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class QGraphicsScene;
class QLabel;
class QSpinBox;
class QTimer;

namespace db {
class Connection;
}

namespace tree {
class DiagramLayout;
}

namespace ui {
class Button;
class DrawnShape;
class ZoomView;
} // namespace ui

// The subtree below an entry drawn as a diagram, laid out by Graphviz, to the depth the user sets:
// "Ano", "Ne" and "Nevím" on the arrows, doctor entries marked, a broken link ending in a red box,
// a loop drawn as a dashed arrow back up. It zooms, pans, and is saved as SVG, PNG or PDF.
class TFdiagram final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFdiagram)

public:
    explicit TFdiagram(db::Connection* connection, QWidget* parent = nullptr);
    ~TFdiagram() override;

    // Shows the window modally with the diagram below this entry.
    void ShowFrom(qint64 id);
    // Reads and lays out the diagram below the entry to the depth set, and shows it whole.
    void draw(qint64 id);
    // Saves the diagram in the format its file name's suffix names. Throws db::Error.
    void saveAs(const QString& path) const;

    QLabel* Label1;      // Hloubka
    QSpinBox* SpinEdit1; // the depth
    QLabel* Label2;      // what is drawn
    ui::ZoomView* View1; // the diagram
    ui::Button* Button1; // Přiblížit
    ui::Button* Button2; // Oddálit
    ui::Button* Button3; // Celý diagram
    ui::Button* Button4; // Uložit…
    ui::Button* Button5; // Zavřít

    void Button4Click();
    // Draws the diagram to the depth set.
    void SpinEdit1Change();
    // Draws a depth changed since the last drawing (Enter in the depth, or before saving).
    void drawPendingDepth();
    // How long the depth must stay unchanged before it is drawn.
    static constexpr int DepthPauseMs = 400;

    // The diagram shown; null before the first is drawn.
    const tree::DiagramLayout* layout() const { return m_layout.get(); }
    // The boxes and arrows on the screen, by the index of the node and of the edge in the diagram.
    const std::vector<ui::DrawnShape*>& nodeItems() const { return m_nodeItems; }
    const std::vector<ui::DrawnShape*>& edgeItems() const { return m_edgeItems; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showLayout();

    db::Connection* m_connection;
    qint64 m_root = 0;
    QGraphicsScene* m_scene;
    QTimer* m_depthPause; // runs while a changed depth waits to be drawn
    std::unique_ptr<tree::DiagramLayout> m_layout;
    std::vector<ui::DrawnShape*> m_nodeItems;
    std::vector<ui::DrawnShape*> m_edgeItems;
};
