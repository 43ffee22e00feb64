#include "windows/vyzkouset.h"

#include "tree/EntryReader.h"
#include "ui/Button.h"
#include "ui/ButtonRows.h"
#include "ui/Handler.h"
#include "ui/LiveText.h"
#include "ui/ScreenFit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

TFvyzkouset::TFvyzkouset(db::Connection* connection, QWidget* parent) : ui::ModalForm(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Fvyzkouset"));
    setWindowTitle(QStringLiteral("Vyzkoušet"));

    Label1 = new QLabel(QStringLiteral("Zavolejte veterinárního lékaře!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    ui::LiveText::make(Label1, QAccessible::AlertMessage);
    Label1->setMinimumHeight(40);
    // On a narrow screen the banner takes two lines rather than widen the window.
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    QFont bannerFont = Label1->font();
    bannerFont.setPixelSize(20);
    bannerFont.setBold(true);
    Label1->setFont(bannerFont);
    Label1->setStyleSheet(QStringLiteral("QLabel { background: #c0392b; color: white; border-radius: 4px; }"));

    // A text that takes the focus, so that a screen reader reads each new entry; read-only, but the
    // caret moves in it, line by line, and a long answer scrolls.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setTabChangesFocus(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setAccessibleName(QStringLiteral("Text položky"));
    QFont textFont = Memo1->font();
    textFont.setPixelSize(24);
    Memo1->setFont(textFont);

    Button1 = new ui::Button(QStringLiteral("&Ano"), this);
    Button2 = new ui::Button(QStringLiteral("&Ne"), this);
    Button3 = new ui::Button(QStringLiteral("Ne&vím"), this);
    Button4 = new ui::Button(QStringLiteral("Z&pět"), this);
    Button5 = new ui::Button(QStringLiteral("&Zavřít"), this);
    for (ui::Button* button : {Button1, Button2, Button3, Button4, Button5}) {
        button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
        button->setMinimumSize(100, 32);
    }

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setMinimumHeight(30);
    // The path is shortened to the label's width (showPath), so it never widens the window.
    Label3->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 10);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    layout->addLayout(ui::ButtonRows::make(this, {Button1, Button2, Button3, Button4}, {Button5}, 40));
    layout->addWidget(Label3);
    // Within the screen's available area, on a small screen or at a large scale factor too.
    ui::ScreenFit::fit(this, QSize(760, 440), ui::ScreenFit::Placement::WindowSystem);

    connect(Button1, &QPushButton::clicked, this, ui::handler([this] { follow(tree::Link::Ano); }));
    connect(Button2, &QPushButton::clicked, this, ui::handler([this] { follow(tree::Link::Ne); }));
    connect(Button3, &QPushButton::clicked, this, ui::handler([this] { follow(tree::Link::Nevim); }));
    connect(Button4, &QPushButton::clicked, this, ui::handler([this] { back(); }));
    connect(Button5, &QPushButton::clicked, this, [this] { Close(); });
    // Esc ends the walk-through, as "Zavřít"; "Zpět" is a step back.
    setEscapeButton(Button5);
}

TFvyzkouset::~TFvyzkouset() = default;

void TFvyzkouset::showPath()
{
    // The newest steps stay in view: a long path gives way at its start. Measured in the laid-out
    // window, also before it first shows.
    layout()->activate();
    const QString prefix = QStringLiteral("Cesta: ");
    const QString whole = Label3->accessibleName().mid(prefix.size());
    const QFontMetrics metrics = Label3->fontMetrics();
    const int room = Label3->contentsRect().width() - metrics.horizontalAdvance(prefix);
    Label3->setText(prefix + metrics.elidedText(whole, Qt::ElideLeft, qMax(0, room)));
}

void TFvyzkouset::resizeEvent(QResizeEvent* event)
{
    ui::ModalForm::resizeEvent(event);
    showPath();
}

void TFvyzkouset::ShowFrom(qint64 id)
{
    start(id);
    ShowModal();
}

void TFvyzkouset::start(qint64 id)
{
    m_path = {id};
    showCurrent();
}

void TFvyzkouset::follow(tree::Link link)
{
    if (!m_entry || m_entry->link(link) == 0)
        return;
    m_path.push_back(m_entry->link(link));
    showCurrent();
}

void TFvyzkouset::back()
{
    if (m_path.size() < 2)
        return;
    m_path.pop_back();
    showCurrent();
}

bool TFvyzkouset::revisited() const
{
    return std::find(m_path.begin(), m_path.end() - 1, m_path.back()) != m_path.end() - 1;
}

QString TFvyzkouset::pathText() const
{
    return Label3->accessibleName();
}

void TFvyzkouset::showCurrent()
{
    const qint64 id = m_path.back();
    const auto read = tree::EntryReader(*m_connection).read({id});
    m_entry.reset();
    if (!read.empty())
        m_entry = read.begin()->second;

    QStringList steps;
    for (std::size_t i = 0; i < m_path.size(); ++i) {
        const bool last = i + 1 == m_path.size();
        QString step = QString::number(m_path[i]);
        if (last && !m_entry)
            step += QStringLiteral(" (chybí)");
        else if (last && revisited())
            step += QStringLiteral(" (znovu)");
        steps << step;
    }
    Label3->setAccessibleName(QStringLiteral("Cesta: ") + steps.join(QStringLiteral(" → ")));
    showPath();

    QString note;
    if (!m_entry) {
        // A broken link, said as plainly as a pet owner would meet it.
        Memo1->setPlainText(QStringLiteral("Položka %1 v databázi není: odkaz sem nikam nevede.").arg(id));
    } else {
        Memo1->setPlainText(m_entry->text);
        if (revisited())
            note = QStringLiteral("Tato položka už na cestě byla: odkazy se sem vracejí ve smyčce.");
    }
    Memo1->setAccessibleDescription(note);
    // The focus moves to the new text before any button is disabled: a disabled button with the focus
    // would hand it on to the next one, "Zavřít", and Enter would close the window.
    Memo1->setFocus(Qt::OtherFocusReason);
    if (m_entry && m_entry->callsDoctor())
        ui::LiveText::announce(Label1);
    else
        Label1->setVisible(false);
    ui::Button* buttons[] = {Button1, Button2, Button3};
    for (tree::Link link : tree::allLinks)
        buttons[int(link)]->setEnabled(m_entry && m_entry->link(link) != 0);
    Button4->setEnabled(m_path.size() > 1);
}
