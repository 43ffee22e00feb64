#include "windows/diagram.h"

#include "db/Connection.h"
#include "text/xProcs.h"
#include "tree/DiagramLayout.h"
#include "tree/DiagramReader.h"
#include "tree/DiagramTask.h"
#include "ui/Button.h"
#include "ui/ButtonRows.h"
#include "ui/DrawnShape.h"
#include "ui/Handler.h"
#include "ui/LiveText.h"
#include "ui/ScreenFit.h"
#include "ui/ZoomView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {
// "1 položku", "2 položky", "5 položek": the count of boxes a label says is being worked on.
QString counted(qint64 entries)
{
    return xProcs::czechPlural(entries, QStringLiteral("%1 položku"), QStringLiteral("%1 položky"),
                               QStringLiteral("%1 položek"));
}

const QColor ink(0x4a, 0x5a, 0x6a);
const QColor missingInk(0xd0, 0x00, 0x00);
const QColor backInk(0x8a, 0x6d, 0x00);

// The font Graphviz measured the boxes with: its sizes are points, one scene unit each.
QFont diagramFont(int size)
{
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(size);
    return font;
}

// The arrowhead Graphviz leaves room for between the curve's end and the tip.
QPolygonF arrowHead(QPointF from, QPointF tip)
{
    const QPointF d = tip - from;
    const double length = std::hypot(d.x(), d.y());
    if (length == 0)
        return {};
    const QPointF n(-d.y() / length * length / 3, d.x() / length * length / 3);
    return QPolygonF({tip, from + n, from - n});
}

} // namespace

TFdiagram::TFdiagram(db::Connection* connection, QWidget* parent)
    : ui::ModalForm(parent), m_connection(connection), m_scene(new QGraphicsScene(this)),
      m_task(new tree::DiagramTask(&TFdiagram::sizeBoxes, this)), m_nodeFont(diagramFont(10)),
      m_edgeFont(diagramFont(9))
{
    setObjectName(QStringLiteral("Fdiagram"));
    setWindowTitle(QStringLiteral("Diagram"));

    Label1 = new QLabel(QStringLiteral("&Hloubka:"), this);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1, tree::DiagramReader::MaxDepth);
    SpinEdit1->setValue(tree::DiagramReader::DefaultDepth);
    // Typing "12" draws once, on Enter, not at "1" first.
    SpinEdit1->setKeyboardTracking(false);
    SpinEdit1->setMinimumWidth(60);
    Label1->setBuddy(SpinEdit1);

    Button1 = new ui::Button(QStringLiteral("&Přiblížit"), this);
    Button2 = new ui::Button(QStringLiteral("&Oddálit"), this);
    Button3 = new ui::Button(QStringLiteral("&Celý diagram"), this);
    Button4 = new ui::Button(QStringLiteral("&Uložit…"), this);
    Button5 = new ui::Button(QStringLiteral("&Zavřít"), this);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    // The summary is spoken each time a drawing is done.
    ui::LiveText::make(Label2, QAccessible::Notification);

    Button6 = new ui::Button(QStringLiteral("Př&erušit"), this);
    Button6->setObjectName(QStringLiteral("Button6"));
    Button6->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Průběh kreslení diagramu"));
    ProgressBar1->setTextVisible(false);
    // The steps of a drawing: connecting, reading, laying out, making the shapes. Graphviz tells nothing
    // of its own progress, and a bar that moves by itself would take the processor from it.
    ProgressBar1->setRange(0, 4);
    ProgressBar1->hide();

    View1 = new ui::ZoomView(this);
    View1->setObjectName(QStringLiteral("View1"));
    View1->setScene(m_scene);
    View1->setBackgroundBrush(Qt::white);
    // Each shape sets the pen, brush and font it paints with: saving and restoring the painter around
    // thousands of them would cost more than their painting.
    View1->setOptimizationFlag(QGraphicsView::DontSavePainterState);
    View1->setAccessibleName(QStringLiteral("Diagram"));
    View1->viewport()->setAccessibleName(QStringLiteral("Diagram"));

    // A deep diagram takes seconds to lay out: steps of the arrows draw once the depth has stayed for
    // a moment, and Enter draws at once.
    m_buildSlice = new QTimer(this);
    m_buildSlice->setInterval(0);
    connect(m_buildSlice, &QTimer::timeout, this, &TFdiagram::buildSome);

    m_depthPause = new QTimer(this);
    m_depthPause->setSingleShot(true);
    m_depthPause->setInterval(DepthPauseMs);
    connect(m_depthPause, &QTimer::timeout, this, ui::handler(this, &TFdiagram::SpinEdit1Change));
    connect(SpinEdit1, &QSpinBox::valueChanged, m_depthPause, qOverload<>(&QTimer::start));
    connect(SpinEdit1, &QSpinBox::editingFinished, this, ui::handler(this, &TFdiagram::drawPendingDepth));
    connect(Button1, &QPushButton::clicked, View1, [this] { View1->zoomIn(); });
    connect(Button2, &QPushButton::clicked, View1, [this] { View1->zoomOut(); });
    connect(Button3, &QPushButton::clicked, View1, [this] { View1->fitAll(); });
    connect(Button4, &QPushButton::clicked, this, ui::handler(this, &TFdiagram::Button4Click));
    connect(Button5, &QPushButton::clicked, this, [this] { Close(); });
    connect(Button6, &QPushButton::clicked, this, &TFdiagram::interrupt);
    connect(m_task, &tree::DiagramTask::progress, this, [this](tree::DiagramTask::Phase phase, int boxes) {
        switch (phase) {
        case tree::DiagramTask::Phase::Connecting:
            ProgressBar1->setValue(0);
            Label2->setText(QStringLiteral("Připojuji se…"));
            break;
        case tree::DiagramTask::Phase::Reading:
            ProgressBar1->setValue(1);
            Label2->setText(QStringLiteral("Čtu položky: %1").arg(boxes));
            break;
        case tree::DiagramTask::Phase::LayingOut:
            ProgressBar1->setValue(2);
            Label2->setText(QStringLiteral("Rozmísťuji %1…").arg(counted(boxes)));
            break;
        case tree::DiagramTask::Phase::Saving:
            Label2->setText(QStringLiteral("Ukládám…"));
            break;
        }
    });
    connect(m_task, &tree::DiagramTask::laidOut, this, &TFdiagram::laidOut);
    connect(m_task, &tree::DiagramTask::failed, this, &TFdiagram::failed);
    connect(m_task, &tree::DiagramTask::saved, this, [this](const QString& path) {
        m_saving = false;
        setBusy(false);
        Label2->setText(QStringLiteral("Uloženo: %1").arg(QFileInfo(path).fileName()));
        ui::LiveText::announce(Label2);
        emit workEnded();
    });
    // The commands in as many rows as the screen needs, the drawing's state below them, the drawing
    // taking the rest.
    auto* status = new QHBoxLayout;
    status->addWidget(Button6);
    status->addWidget(ProgressBar1);
    status->addWidget(Label2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ui::ButtonRows::make(this, {Label1, SpinEdit1, Button1, Button2, Button3, Button4}, {Button5}));
    layout->addLayout(status);
    layout->addWidget(View1, 1);
    ProgressBar1->setFixedWidth(80);
    ui::ScreenFit::fit(this, QSize(1000, 680), ui::ScreenFit::Placement::WindowSystem);
}

TFdiagram::~TFdiagram()
{
    m_task->stop();
    tree::DiagramTask::release(std::move(m_incoming));
    // Freed on the worker, which may still be laying out another diagram.
    tree::DiagramTask::release(std::move(m_layout));
}

void TFdiagram::keyPressEvent(QKeyEvent* event)
{
    // Esc stops a drawing under way, as "Přerušit" does; otherwise it closes the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (busy() && !m_saving)
            interrupt();
        else
            Close();
        return;
    }
    // F5 reads the diagram again from the server.
    if (event->key() == Qt::Key_F5 && m_root != 0) {
        event->accept();
        ui::handler([this] { draw(m_root); })();
        return;
    }
    ui::ModalForm::keyPressEvent(event);
}

void TFdiagram::ShowFrom(qint64 id)
{
    draw(id);
    View1->setFocus();
    ShowModal();
}

void TFdiagram::sizeBoxes(tree::Diagram& diagram)
{
    // Each box is sized for its label in the font it is drawn with, with Graphviz's margins.
    const QFontMetricsF metrics(diagramFont(10));
    for (tree::DiagramNode& node : diagram.nodes) {
        const QStringList lines = node.label().split(QLatin1Char('\n'));
        double width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        node.textWidth = width;
        node.textHeight = metrics.lineSpacing() * double(lines.size());
        node.width = std::ceil(width + 2 * 0.12 * 72 + 2);
        node.height = std::ceil(node.textHeight + 2 * 0.06 * 72 + 2);
    }
}

void TFdiagram::draw(qint64 id)
{
    m_depthPause->stop();
    dropBuilding();
    m_root = id;
    m_saving = false;
    m_interrupted = false;
    m_task->start(m_connection->settings(), id, SpinEdit1->value());
    setBusy(true, QStringLiteral("Připojuji se…"));
    setWindowTitle(QStringLiteral("Diagram od položky %1").arg(id));
}

bool TFdiagram::busy() const
{
    return m_task->running() || m_building;
}

void TFdiagram::dropBuilding()
{
    m_buildSlice->stop();
    delete m_building;
    m_building = nullptr;
    m_newNodes.clear();
    m_newEdges.clear();
    tree::DiagramTask::release(std::move(m_incoming));
}

void TFdiagram::interrupt()
{
    if (!busy())
        return;
    m_task->stop();
    dropBuilding();
    m_interrupted = !m_saving;
    m_saving = false;
    m_saveWhenDrawn = false;
    setBusy(false);
    Label2->setText(m_layout
                        ? QStringLiteral("Přerušeno; zůstává diagram do hloubky %1.").arg(m_layout->diagram().depth)
                        : QStringLiteral("Přerušeno; diagram není nakreslen."));
    View1->setAccessibleDescription(Label2->text());
    ui::LiveText::announce(Label2);
    emit workEnded();
}

void TFdiagram::FormClose()
{
    m_depthPause->stop();
    m_saveWhenDrawn = false;
    if (busy() && !m_saving) {
        m_task->stop();
        dropBuilding();
        setBusy(false);
    }
}

void TFdiagram::setBusy(bool busy, const QString& text)
{
    // A save runs out whatever happens: it is not offered to be stopped.
    Button6->setVisible(busy && !m_saving);
    ProgressBar1->setVisible(busy);
    if (busy)
        ProgressBar1->setValue(0);
    if (busy)
        Label2->setText(text);
}

void TFdiagram::laidOut(std::shared_ptr<const tree::DiagramLayout> layout)
{
    // The shapes go into a scene of their own, a slice at a time, so that thousands of them never hold
    // the window; the one shown stays until the new one is whole.
    dropBuilding();
    m_incoming = std::move(layout);
    m_building = new QGraphicsScene(this);
    // Nearly every shape is in view when a drawing is shown whole: an index would cost more than it saves.
    m_building->setItemIndexMethod(QGraphicsScene::NoIndex);
    m_newEdges.reserve(m_incoming->diagram().edges.size());
    m_newNodes.reserve(m_incoming->diagram().nodes.size());
    ProgressBar1->setValue(3);
    Label2->setText(QStringLiteral("Kreslím %1…").arg(counted(qint64(m_incoming->diagram().nodes.size()))));
    m_buildSlice->start();
}

void TFdiagram::buildSome()
{
    const tree::Diagram& diagram = m_incoming->diagram();
    QElapsedTimer slice;
    slice.start();
    // Arrows first, so that the boxes lie over their ends.
    while (m_newEdges.size() < diagram.edges.size() && !slice.hasExpired(SliceMs))
        m_newEdges.push_back(edgeShape(m_newEdges.size()));
    while (m_newEdges.size() == diagram.edges.size() && m_newNodes.size() < diagram.nodes.size() &&
           !slice.hasExpired(SliceMs))
        m_newNodes.push_back(nodeShape(m_newNodes.size()));
    if (m_newNodes.size() < diagram.nodes.size())
        return;
    m_buildSlice->stop();
    QGraphicsScene* old = m_scene;
    m_scene = std::exchange(m_building, nullptr);
    m_scene->setSceneRect(m_incoming->bounds().adjusted(-20, -20, 20, 20));
    View1->setScene(m_scene);
    // Thousands of shapes go in an event of their own, not in the one that shows the new drawing.
    old->deleteLater();
    m_nodeItems = std::move(m_newNodes);
    m_edgeItems = std::move(m_newEdges);
    m_newNodes.clear();
    m_newEdges.clear();
    tree::DiagramTask::release(std::move(m_layout));
    m_layout = std::move(m_incoming);
    View1->resetTransform();
    View1->fitAll();
    setBusy(false);
    showSummary();
    emit workEnded();
    if (m_saveWhenDrawn) {
        m_saveWhenDrawn = false;
        QTimer::singleShot(0, this, ui::handler(this, &TFdiagram::Button4Click));
    }
}

void TFdiagram::failed(std::exception_ptr error)
{
    m_saving = false;
    m_saveWhenDrawn = false;
    setBusy(false);
    if (m_layout)
        showSummary();
    else
        Label2->clear();
    emit workEnded();
    ui::guarded([&error] { std::rethrow_exception(error); });
}

void TFdiagram::SpinEdit1Change()
{
    m_depthPause->stop();
    if (m_root != 0)
        draw(m_root);
}

void TFdiagram::drawPendingDepth()
{
    // Also a drawing that was stopped: Enter draws it after all.
    if (m_depthPause->isActive() || m_interrupted)
        SpinEdit1Change();
}

ui::DrawnShape* TFdiagram::edgeShape(std::size_t j)
{
    const tree::Diagram& diagram = m_incoming->diagram();
    const tree::DiagramEdge& edge = diagram.edges[j];
    const tree::LaidOutEdge& laid = m_incoming->edges()[j];
    const bool toMissing = diagram.nodes[std::size_t(edge.to)].kind == tree::DiagramNode::Kind::Missing;
    const QColor color = toMissing ? missingInk : edge.back ? backInk : ink;
    QPainterPath path;
    if (!laid.curve.empty()) {
        path.moveTo(laid.curve[0]);
        for (std::size_t k = 1; k + 2 < laid.curve.size(); k += 3)
            path.cubicTo(laid.curve[k], laid.curve[k + 1], laid.curve[k + 2]);
    }
    auto* item = new ui::DrawnShape(path);
    // Round ends keep the stroke within the shape's bounds.
    QPen pen(color, 1, edge.back ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    item->setPen(pen);
    if (laid.arrowTip && !laid.curve.empty())
        item->setArrowHead(arrowHead(laid.curve.back(), *laid.arrowTip));
    if (laid.label) {
        // Three captions in thousands of arrows: each is measured once.
        const int caption = int(edge.link);
        if (m_captionSizes[caption].isEmpty()) {
            const QFontMetricsF metrics(m_edgeFont);
            m_captionSizes[caption] =
                QSizeF(metrics.horizontalAdvance(tree::linkCaption(edge.link)), metrics.lineSpacing());
        }
        const QSizeF size = m_captionSizes[caption];
        item->setText(tree::linkCaption(edge.link),
                      QRectF(*laid.label - QPointF(size.width(), size.height()) / 2, size), m_edgeFont, color);
    }
    item->setData(0, int(j));
    m_building->addItem(item);
    return item;
}

ui::DrawnShape* TFdiagram::nodeShape(std::size_t i)
{
    const tree::DiagramNode& node = m_incoming->diagram().nodes[i];
    const QRectF box = m_incoming->nodeBoxes()[i];
    const bool missing = node.kind == tree::DiagramNode::Kind::Missing;
    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    auto* item = new ui::DrawnShape(shape);
    const double width = missing ? 1.5 : node.doctor ? 2 : 1;
    QPen pen(missing ? missingInk : ink, width, node.cut ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    item->setPen(pen);
    item->setBrush(missing ? QColor(0xff, 0xe4, 0xe4) : node.doctor ? QColor(0xff, 0xd9, 0xa0) : QColor(Qt::white));
    const QColor textColor = missing ? missingInk : QColor(Qt::black);
    const QString label = node.label();
    // Measured as the box was sized for it, on the worker.
    const QSizeF text(node.textWidth, node.textHeight);
    if (text.isEmpty())
        item->setText(label, box.center(), m_nodeFont, textColor);
    else
        item->setText(label, QRectF(box.center() - QPointF(text.width(), text.height()) / 2, text), m_nodeFont,
                      textColor);
    item->setToolTip(label);
    item->setData(0, int(i));
    m_building->addItem(item);
    return item;
}

void TFdiagram::showSummary()
{
    const tree::Diagram& diagram = m_layout->diagram();
    qsizetype entries = 0;
    qsizetype missing = 0;
    qsizetype back = 0;
    for (const auto& node : diagram.nodes)
        (node.kind == tree::DiagramNode::Kind::Missing ? missing : entries) += 1;
    for (const auto& edge : diagram.edges)
        back += edge.back ? 1 : 0;
    QString info = QStringLiteral("Položek: %1   chybí: %2   zpětné šipky: %3").arg(entries).arg(missing).arg(back);
    if (diagram.truncated)
        info += QStringLiteral("   (zkráceno)");
    Label2->setText(info);
    View1->setAccessibleDescription(info);
    ui::LiveText::announce(Label2);
}

void TFdiagram::saveAs(const QString& path)
{
    if (!m_layout)
        return;
    m_saving = true;
    m_task->save(m_layout, path, tree::DiagramLayout::formatOf(path));
    setBusy(true, QStringLiteral("Ukládám…"));
}

void TFdiagram::Button4Click()
{
    // What is saved is the depth the window shows: a drawing under way is waited for.
    drawPendingDepth();
    if (busy() && !m_saving) {
        m_saveWhenDrawn = true;
        return;
    }
    if (!m_layout || m_saving)
        return;
    const QString svg = QStringLiteral("SVG (*.svg)");
    const QString png = QStringLiteral("PNG (*.png)");
    const QString pdf = QStringLiteral("PDF (*.pdf)");
    QString filter = svg;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Uložit diagram"), QDir::home().filePath(QStringLiteral("diagram-%1.svg").arg(m_root)),
        QStringList({svg, png, pdf}).join(QStringLiteral(";;")), &filter, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // A name without a known suffix gets the one of the type chosen.
    if (tree::DiagramLayout::formatOf(path).isEmpty())
        path += filter == png   ? QStringLiteral(".png")
                : filter == pdf ? QStringLiteral(".pdf")
                                : QStringLiteral(".svg");
    saveAs(path);
}
