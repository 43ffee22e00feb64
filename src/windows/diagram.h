#pragma once

#include "ui/ModalForm.h"

#include <QFont>
#include <QSizeF>
#include <QtGlobal>

#include <array>
#include <exception>
#include <memory>
#include <vector>

class QGraphicsScene;
class QLabel;
class QProgressBar;
class QSpinBox;
class QTimer;

namespace db {
class Connection;
}

namespace tree {
struct Diagram;
class DiagramLayout;
class DiagramTask;
} // namespace tree

namespace ui {
class Button;
class DrawnShape;
class ZoomView;
} // namespace ui

// The subtree below an entry drawn as a diagram, laid out by Graphviz, to the depth the user sets:
// "Ano", "Ne" and "Nevím" on the arrows, doctor entries marked, a broken link ending in a red box,
// a loop drawn as a dashed arrow back up. It zooms, pans, and is saved as SVG, PNG or PDF. Reading and
// laying out run on the diagram worker: the window stays live, shows how far it has come and can
// stop it; the drawing shown stays until the next one is done.
class TFdiagram final : public ui::ModalForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFdiagram)

public:
    explicit TFdiagram(db::Connection* connection, QWidget* parent = nullptr);
    ~TFdiagram() override;

    // Shows the window modally with the diagram below this entry.
    void ShowFrom(qint64 id);
    // Starts reading and laying out the diagram below the entry to the depth set; it is shown whole
    // when done. A drawing under way is dropped.
    void draw(qint64 id);
    // Whether a drawing (or a save) is under way.
    bool busy() const;
    // Stops the drawing under way and keeps the one shown ("Přerušit").
    void interrupt();
    // Saves the diagram shown in the format its file name's suffix names, on the worker; the window
    // says when it is written.
    void saveAs(const QString& path);

    QLabel* Label1;             // Hloubka
    QSpinBox* SpinEdit1;        // the depth
    QLabel* Label2;             // what is drawn, or how far the drawing has come
    QProgressBar* ProgressBar1; // shown while a drawing is under way
    ui::Button* Button6;        // Přerušit
    ui::ZoomView* View1;        // the diagram
    ui::Button* Button1;        // Přiblížit
    ui::Button* Button2;        // Oddálit
    ui::Button* Button3;        // Celý diagram
    ui::Button* Button4;        // Uložit…
    ui::Button* Button5;        // Zavřít

    void Button4Click();
    // Draws the diagram to the depth set.
    void SpinEdit1Change();
    // Draws a depth changed since the last drawing (Enter in the depth, or before saving).
    void drawPendingDepth();
    // How long the depth must stay unchanged before it is drawn.
    static constexpr int DepthPauseMs = 400;

    // Sizes each box for its label in the font it is drawn with; safe on any thread.
    static void sizeBoxes(tree::Diagram& diagram);

    // The diagram shown; null before the first is drawn.
    const tree::DiagramLayout* layout() const { return m_layout.get(); }
    // The boxes and arrows on the screen, by the index of the node and of the edge in the diagram.
    const std::vector<ui::DrawnShape*>& nodeItems() const { return m_nodeItems; }
    const std::vector<ui::DrawnShape*>& edgeItems() const { return m_edgeItems; }

signals:
    // A drawing or a save has ended: done, stopped or failed.
    void workEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void FormClose() override;

private:
    // Adds the next shapes of the drawing being built for a slice of time; the last one shows it.
    void buildSome();
    ui::DrawnShape* edgeShape(std::size_t j);
    ui::DrawnShape* nodeShape(std::size_t i);
    void dropBuilding();
    void showSummary();
    void setBusy(bool busy, const QString& text = {});
    void laidOut(std::shared_ptr<const tree::DiagramLayout> layout);
    void failed(std::exception_ptr error);

    db::Connection* m_connection;
    qint64 m_root = 0;
    QGraphicsScene* m_scene;
    QTimer* m_depthPause; // runs while a changed depth waits to be drawn
    tree::DiagramTask* m_task;
    bool m_saving = false;
    // The last drawing was stopped: Enter in the depth draws it.
    bool m_interrupted = false;
    // "Uložit…" pressed while a drawing was under way: the dialog follows it.
    bool m_saveWhenDrawn = false;
    std::shared_ptr<const tree::DiagramLayout> m_layout;
    // The drawing laid out and being built into its scene, not shown yet.
    std::shared_ptr<const tree::DiagramLayout> m_incoming;
    QGraphicsScene* m_building = nullptr;
    QTimer* m_buildSlice;
    static constexpr int SliceMs = 20;
    std::vector<ui::DrawnShape*> m_newNodes;
    std::vector<ui::DrawnShape*> m_newEdges;
    QFont m_nodeFont;
    QFont m_edgeFont;
    // The arrows' captions measured in m_edgeFont, by link.
    std::array<QSizeF, 3> m_captionSizes;
    std::vector<ui::DrawnShape*> m_nodeItems;
    std::vector<ui::DrawnShape*> m_edgeItems;
};
