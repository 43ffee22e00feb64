#include "windows/vyzkouset.h"

#include "tree/EntryReader.h"
#include "ui/Button.h"
#include "ui/Handler.h"

#include <QLabel>

TFvyzkouset::TFvyzkouset(db::Connection* connection, QWidget* parent) : ui::ModalForm(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("Fvyzkouset"));
    setWindowTitle(QStringLiteral("Vyzkoušet"));
    setFixedSize(760, 440);

    Label1 = new QLabel(QStringLiteral("Zavolejte veterinárního lékaře!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 15, 720, 40);
    Label1->setAlignment(Qt::AlignCenter);
    QFont bannerFont = Label1->font();
    bannerFont.setPixelSize(20);
    bannerFont.setBold(true);
    Label1->setFont(bannerFont);
    Label1->setStyleSheet(QStringLiteral("QLabel { background: #c0392b; color: white; border-radius: 4px; }"));

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(20, 65, 720, 250);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setTextFormat(Qt::PlainText);
    QFont textFont = Label2->font();
    textFont.setPixelSize(24);
    Label2->setFont(textFont);

    Button1 = new ui::Button(QStringLiteral("Ano"), this);
    Button1->setGeometry(20, 325, 100, 32);
    Button2 = new ui::Button(QStringLiteral("Ne"), this);
    Button2->setGeometry(135, 325, 100, 32);
    Button3 = new ui::Button(QStringLiteral("Nevím"), this);
    Button3->setGeometry(250, 325, 100, 32);
    Button4 = new ui::Button(QStringLiteral("Zpět"), this);
    Button4->setGeometry(420, 325, 100, 32);
    Button5 = new ui::Button(QStringLiteral("Zavřít"), this);
    Button5->setGeometry(640, 325, 100, 32);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(20, 372, 720, 50);
    Label3->setWordWrap(true);
    Label3->setTextFormat(Qt::PlainText);

    connect(Button1, &QPushButton::clicked, this, ui::handler([this] { follow(tree::Link::Ano); }));
    connect(Button2, &QPushButton::clicked, this, ui::handler([this] { follow(tree::Link::Ne); }));
    connect(Button3, &QPushButton::clicked, this, ui::handler([this] { follow(tree::Link::Nevim); }));
    connect(Button4, &QPushButton::clicked, this, ui::handler([this] { back(); }));
    connect(Button5, &QPushButton::clicked, this, [this] { Close(); });
}

TFvyzkouset::~TFvyzkouset() = default;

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

void TFvyzkouset::showCurrent()
{
    const qint64 id = m_path.back();
    const auto read = tree::EntryReader(*m_connection).read({id});
    m_entry.reset();
    if (!read.empty())
        m_entry = read.begin()->second;

    QStringList steps;
    for (std::size_t i = 0; i < m_path.size(); ++i) {
        const bool missing = i + 1 == m_path.size() && !m_entry;
        steps << (missing ? QStringLiteral("%1 (chybí)").arg(m_path[i]) : QString::number(m_path[i]));
    }
    Label3->setText(QStringLiteral("Cesta: ") + steps.join(QStringLiteral(" → ")));

    if (!m_entry) {
        // A broken link, said as plainly as a pet owner would meet it.
        Label2->setText(QStringLiteral("Položka %1 v databázi není: odkaz sem nikam nevede.").arg(id));
        Label1->setVisible(false);
    } else {
        Label2->setText(m_entry->text);
        Label1->setVisible(m_entry->callsDoctor());
    }
    ui::Button* buttons[] = {Button1, Button2, Button3};
    for (tree::Link link : tree::allLinks)
        buttons[int(link)]->setEnabled(m_entry && m_entry->link(link) != 0);
    Button4->setEnabled(m_path.size() > 1);
}
