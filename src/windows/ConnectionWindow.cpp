/*
 * Edits the database settings in a form, tries them on request and saves them. The constructor
 * spreads the given settings over the fields, and settings() puts them together again on top of
 * the copy in m_current, so values without a field pass through unchanged. testClick() and
 * okClick() both go through checked(), which either yields usable settings or puts a reason in the
 * result line and the focus on the field at fault. okClick() settles where the password goes
 * before it writes the file, then keeps the result in m_saved and ends the modal loop. editSaved()
 * and firstRun() are the two ways in, and both judge success by the modal result.
 */
#include "windows/ConnectionWindow.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Keyring.h"
#include "db/SettingsWriter.h"
#include "ui/Button.h"
#include "ui/Handler.h"
#include "ui/LiveText.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

// The encryption modes as the window names them, in the order of db::Settings::SslMode.
const std::pair<db::Settings::SslMode, const char16_t*> sslModes[] = {
    {db::Settings::SslMode::Disabled, u"Bez šifrování"},
    {db::Settings::SslMode::Preferred, u"Šifrovat, umí-li to server"},
    {db::Settings::SslMode::Required, u"Vždy šifrovat"},
    {db::Settings::SslMode::VerifyCa, u"Šifrovat a ověřit certifikát serveru"},
    {db::Settings::SslMode::VerifyIdentity, u"Šifrovat a ověřit certifikát i jméno serveru"},
};

// The buddy makes the letter after & in the caption move the focus to the field.
QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The fields are filled before any signal is connected, so filling them runs no handler. The
// widgets have this window as parent and are deleted with it.
ConnectionWindow::ConnectionWindow(const db::Settings& current, QString path, QWidget* parent)
    : ui::ModalForm(parent), m_server(new QLineEdit(this)), m_port(new QSpinBox(this)), m_database(new QLineEdit(this)),
      m_user(new QLineEdit(this)), m_password(new QLineEdit(this)), m_sslMode(new QComboBox(this)),
      m_result(new QLabel(this)), m_test(new ui::Button(QStringLiteral("&Vyzkoušet spojení"), this)),
      m_ok(new ui::Button(QStringLiteral("OK"), this)), m_cancel(new ui::Button(QStringLiteral("Zrušit"), this)),
      m_current(current), m_path(std::move(path))
{
    setObjectName(QStringLiteral("ConnectionWindow"));
    setWindowTitle(QStringLiteral("Připojení"));
    m_server->setObjectName(QStringLiteral("server"));
    m_port->setObjectName(QStringLiteral("port"));
    m_database->setObjectName(QStringLiteral("database"));
    m_user->setObjectName(QStringLiteral("user"));
    m_password->setObjectName(QStringLiteral("password"));
    m_sslMode->setObjectName(QStringLiteral("sslMode"));
    m_result->setObjectName(QStringLiteral("result"));
    // The range has to come before setValue() below: a new QSpinBox ends at 99 and would cut a
    // port such as 3307 down to that.
    m_port->setRange(1, 65535);
    m_password->setEchoMode(QLineEdit::Password);
    // The mode travels as item data, and both the preselection below and settings() go by it, so
    // the order of the table does not matter to them.
    for (const auto& [mode, name] : sslModes)
        m_sslMode->addItem(QString::fromUtf16(name), int(mode));
    m_result->setWordWrap(true);
    // The line shows server messages and typed text; as plain text, a "<" in them appears as
    // written instead of being taken for markup.
    m_result->setTextFormat(Qt::PlainText);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::LiveText::make(m_result, QAccessible::Notification);

    // One host shows in the server field with its port apart; a list of hosts (a cluster's nodes)
    // stays as written, each with its own port.
    const QStringList hosts = current.servers();
    // No value here means either several hosts or one that address() cannot take apart; the field
    // then gets the text as stored and the port its default.
    const auto single = hosts.size() == 1 ? db::Settings::address(hosts.first()) : std::nullopt;
    m_server->setText(single ? single->host : current.server);
    m_port->setValue(single ? int(single->port) : int(db::Connection::Port));
    // The textChanged handler that follows the commas is connected only further down, so the first
    // state is set by hand.
    m_port->setEnabled(hosts.size() <= 1);
    m_database->setText(current.database.isEmpty() ? QStringLiteral("pawdesk") : current.database);
    m_user->setText(current.userName);
    // A password given by PAWDESK_PASSWORD belongs to the environment, not to what is saved.
    if (qEnvironmentVariableIsEmpty("PAWDESK_PASSWORD"))
        m_password->setText(current.password);
    m_sslMode->setCurrentIndex(m_sslMode->findData(int(current.sslMode)));

    auto* form = new QFormLayout;
    form->addRow(labelFor(QStringLiteral("&Server:"), m_server, this), m_server);
    form->addRow(labelFor(QStringLiteral("&Port:"), m_port, this), m_port);
    form->addRow(labelFor(QStringLiteral("&Databáze:"), m_database, this), m_database);
    form->addRow(labelFor(QStringLiteral("&Uživatel:"), m_user, this), m_user);
    form->addRow(labelFor(QStringLiteral("&Heslo:"), m_password, this), m_password);
    form->addRow(labelFor(QStringLiteral("Ši&frování:"), m_sslMode, this), m_sslMode);

    auto* note = new QLabel(QStringLiteral("Nastavení se uloží do souboru %1; heslo do klíčenky pracovního prostředí, "
                                           "běží-li, jinak do souboru (čitelného jen pro vás). Platí od příštího "
                                           "spuštění programu.")
                                .arg(m_path),
                            this);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_result, 1);
    layout->addLayout(buttons);
    resize(460, 320);

    connect(m_test, &QPushButton::clicked, this, ui::handler(this, &ConnectionWindow::testClick));
    connect(m_ok, &QPushButton::clicked, this, ui::handler(this, &ConnectionWindow::okClick));
    // A comma means a list, where each host carries its own port and settings() ignores the port
    // field.
    connect(m_server, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_port->setEnabled(!text.contains(QLatin1Char(','))); });
    // Enter in a field is OK, as in any dialog.
    for (QLineEdit* edit : {m_server, m_database, m_user, m_password})
        connect(edit, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
    setModalButton(m_cancel, ui::mrCancel);
    setEscapeButton(m_cancel);
    m_server->setFocus();
}

ConnectionWindow::~ConnectionWindow() = default;

void ConnectionWindow::editSaved(const db::Settings& inUse, QWidget* parent)
{
    // The window works on its own copy, so the settings in use stay as they are even after OK.
    ConnectionWindow window(inUse, inUse.path, parent);
    if (window.ShowModal() != ui::mrOk)
        return;
    // Both values go into one arg() call: a path that contains "%2" would be filled in by a
    // second, chained call.
    ui::MessageDlg(QStringLiteral("Nastavení připojení je uloženo v souboru %1%2. Platí od příštího spuštění "
                                  "programu.")
                       .arg(inUse.path, window.passwordInKeyring() ? QStringLiteral(", heslo v klíčence") : QString()),
                   ui::MsgDlgType::Information, ui::mbOK);
}

bool ConnectionWindow::firstRun(const QString& path)
{
    // Only the path is set, so the form opens with the defaults of db::Settings and the
    // constructor's own for port and database.
    db::Settings empty;
    empty.path = path;
    ConnectionWindow window(empty, path);
    return window.ShowModal() == ui::mrOk;
}

// Puts the fields together without checking them; checked() does that on the result.
db::Settings ConnectionWindow::settings() const
{
    db::Settings s = m_current;
    const QString server = m_server->text().trimmed();
    // The port is joined to the host only when it is not the default: "db1" with 3307 gives
    // "db1:3307", with the default port just "db1". An IPv6 address needs brackets to keep its own
    // colons apart from the port, so "fe80::1" becomes "[fe80::1]:3307", while "[fe80::1]" already
    // has them. A list is left as typed.
    if (server.contains(QLatin1Char(',')) || m_port->value() == int(db::Connection::Port))
        s.server = server;
    else if (server.contains(QLatin1Char(':')) && !server.startsWith(QLatin1Char('[')))
        s.server = QStringLiteral("[%1]:%2").arg(server, QString::number(m_port->value()));
    else
        s.server = QStringLiteral("%1:%2").arg(server, QString::number(m_port->value()));
    s.database = m_database->text().trimmed();
    s.databaseGiven = true; // typed into the window, not a default
    s.userName = m_user->text().trimmed();
    // Not trimmed, unlike the other fields: spaces at the ends may belong to the password.
    s.password = m_password->text();
    s.sslMode = db::Settings::SslMode(m_sslMode->currentData().toInt());
    // The copy of m_current may say true for the old password; okClick() sets it again only once
    // the keyring has taken this one.
    s.passwordInKeyring = false;
    return s;
}

void ConnectionWindow::showResult(const QString& text)
{
    m_result->setText(text);
    ui::LiveText::announce(m_result);
}

// Checks from the top of the form down and stops at the first fault, so one message and one
// focused field belong together. An empty password passes.
std::optional<db::Settings> ConnectionWindow::checked()
{
    const db::Settings s = settings();
    const auto refuse = [this](const QString& why, QWidget* field) {
        showResult(why);
        field->setFocus();
        return std::nullopt;
    };
    // Comes before the loop over the hosts, which would accept an empty list without looking at
    // anything.
    if (s.servers().isEmpty())
        return refuse(QStringLiteral("Napište server: jméno počítače nebo jeho adresu."), m_server);
    for (const QString& host : s.servers())
        if (!db::Settings::address(host))
            return refuse(QStringLiteral("„%1“ není jméno počítače ani adresa IPv4 či IPv6.").arg(host), m_server);
    if (s.database.isEmpty())
        return refuse(QStringLiteral("Napište jméno databáze."), m_database);
    if (s.userName.isEmpty())
        return refuse(QStringLiteral("Napište jméno uživatele databáze."), m_user);
    return s;
}

void ConnectionWindow::testClick()
{
    const std::optional<db::Settings> s = checked();
    if (!s)
        return;
    showResult(QStringLiteral("Připojuji se k %1…").arg(s->server));
    // A connection of its own, living only for this click, so the try does not touch one the
    // program already uses. Nothing is saved here.
    db::Connection connection;
    connection.setSettings(*s);
    try {
        connection.setConnected(true);
    } catch (const db::Error& e) {
        showResult(QStringLiteral("Spojení se nepodařilo.\n%1").arg(e.message()));
        return;
    }
    // The host comes from the connection, since the server field may hold a list.
    showResult(QStringLiteral("Spojení funguje: %1, databáze %2, uživatel %3.")
                   .arg(connection.serverInUse(), s->database, s->userName));
}

void ConnectionWindow::okClick()
{
    std::optional<db::Settings> s = checked();
    if (!s)
        return;
    // The entry is named by user, server and database, so a change to any of the three leads to
    // another entry.
    const QString entry = db::Keyring::entryName(s->userName, s->server, s->database);
    // When the keyring does not take the password, the flag stays false, and the writer below is
    // given settings that say so. That is why the keyring comes before the file.
    if (!s->password.isEmpty())
        s->passwordInKeyring = db::Keyring::write(entry, s->password);
    // A password left in the keyring under the old account would outlive its use.
    if (m_current.passwordInKeyring) {
        // With the same name and a successful write, the old entry is the one just overwritten,
        // and removing it would delete the new password.
        const QString old = db::Keyring::entryName(m_current.userName, m_current.server, m_current.database);
        if (!s->passwordInKeyring || old != entry)
            db::Keyring::remove(old);
    }
    try {
        db::SettingsWriter::save(m_path, *s);
    } catch (const db::Error& e) {
        // The window stays open with the reason shown, and m_saved is not touched.
        showResult(e.message());
        return;
    }
    // Set before the modal loop ends, because editSaved() asks passwordInKeyring() right after it.
    m_saved = *s;
    done(ui::mrOk);
}
