// Reading the settings file: values as the user wrote them, defaults, the password's sources and
// its protection, keys and encodings it refuses, and the messages that name the file.
#include "common/TestDb.h"
#include "common/TestSupport.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/IniFormat.h"
#include "db/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

// Writes small settings files into a temporary folder, loads them with db::Settings::load and
// checks either the values read or the words of the db::Error raised. Table-driven tests come in
// pairs: the _data slot fills the table, and Qt Test runs the slot of the same name once for every
// row. In the tables with a refused text, an empty one means that the file must load. File
// permissions are part of the input, so they are set explicitly. The PAWDESK_PASSWORD variable is
// shared by the whole process and outranks the file, so it is cleared before every test. A few
// tests go on to db::Connection, and some of these need the test database server.
class TestSettings final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Counts up over the whole run, since Qt Test uses one object for all the slots. It is raised
    // before use, so the first file is pawdesk1.ini.
    int m_files = 0;

    // Each file gets a name of its own, so that what one test wrote never meets another.
    QString write(const QByteArray& content, QFile::Permissions perms)
    {
        const QString path = m_dir.filePath(QStringLiteral("pawdesk%1.ini").arg(++m_files));
        QFile f(path);
        f.remove();
        // The QVERIFY macros return without a value, so they don't fit a function that returns the
        // path. A folder that can't be written ends the whole run here instead.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        f.close();
        // Set last and in full: a mode without write permission for the owner, as in
        // notUtf8IsRefused, would stop the file from being opened for writing, and the mode a new
        // file gets by default depends on the umask.
        f.setPermissions(perms);
        return path;
    }

private slots:
    // Qt Test calls this before each test function and each of its data rows. A password left in
    // the environment by an earlier test would otherwise replace the one in the file and hide what
    // was read.
    void init() { qunsetenv("PAWDESK_PASSWORD"); }

    // The file has no Database key, so "pawdesk" is the default showing through. The second half
    // loads the same file again with the variable set: load looks at the environment on each call,
    // and the environment wins over the file.
    void readsGroupsAndDefaults()
    {
        const QString path = write("[Connection]\nServer=db.example\nUser_Name=vet\nPassword=s3cret\n"
                                   "[Update]\nUpdateHost=upd.example\nUpdatePublicKey=RWQkey\n",
                                   QFile::ReadOwner | QFile::WriteOwner);
        const db::Settings s = db::Settings::load(path);
        QCOMPARE(s.server, QStringLiteral("db.example"));
        QCOMPARE(s.database, QStringLiteral("pawdesk"));
        QCOMPARE(s.userName, QStringLiteral("vet"));
        QCOMPARE(s.password, QStringLiteral("s3cret"));
        qputenv("PAWDESK_PASSWORD", "from-env");
        QCOMPARE(db::Settings::load(path).password, QStringLiteral("from-env"));
    }

    // Mode 0644 with a password in the file is refused. The message must offer the remedy but not
    // repeat the password, as messages end up on screens and in logs.
    void readablePasswordFileIsRefused()
    {
        const QString path = write("[Connection]\nServer=db\nPassword=s3cret\n",
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // The result is empty when nothing was raised, so it has to be checked before the message
        // is looked into.
        const auto refusal = raisedMessage<db::Error>([&] { db::Settings::load(path); });
        QVERIFY2(refusal, "a world-readable password was accepted");
        QVERIFY(refusal->contains(QStringLiteral("chmod 600")));
        QVERIFY(!refusal->contains(QStringLiteral("s3cret")));
        // Without a password in it the file may be readable; the password then comes from the environment.
        const QString open = write("[Connection]\nServer=db\n", QFile::ReadOwner | QFile::ReadOther);
        qputenv("PAWDESK_PASSWORD", "env");
        QCOMPARE(db::Settings::load(open).password, QStringLiteral("env"));
    }

    // A missing file is no error for load: the defaults stand and the server stays empty. The
    // complaint comes only on connecting, which missingServerNamesTheFile checks.
    void missingFileGivesEmptySettings()
    {
        const db::Settings s = db::Settings::load(m_dir.filePath(QStringLiteral("none.ini")));
        QVERIFY(s.server.isEmpty());
        QCOMPARE(s.database, QStringLiteral("pawdesk"));
    }

    // A value is the text after "=" to the end of the line, trimmed; only whole-value quotes are taken off.
    void valuesAreLiteral_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("comma, semicolon, hash") << QByteArray("Password=ab;cd,ef#gh") << QStringLiteral("ab;cd,ef#gh");
        QTest::newRow("backslash") << QByteArray("Password=a\\b\\n\\") << QStringLiteral("a\\b\\n\\");
        QTest::newRow("inner quotes") << QByteArray("Password=say \"hi\" now") << QStringLiteral("say \"hi\" now");
        QTest::newRow("blanks trimmed") << QByteArray("Password =  \t x y \t ") << QStringLiteral("x y");
        // The blanks outside the quotes are trimmed and the quotes taken off, but what stood
        // between them is not trimmed again. This is how a password can begin or end with a blank.
        QTest::newRow("quoted keeps blanks") << QByteArray("Password=\"  x ; y  \"") << QStringLiteral("  x ; y  ");
        // One quote can't be both the opening and the closing one, so it remains as the value.
        QTest::newRow("lone quote") << QByteArray("Password=\"") << QStringLiteral("\"");
        // The key ends at the first equals sign; the later ones belong to the value.
        QTest::newRow("equals inside") << QByteArray("Password=a=b==") << QStringLiteral("a=b==");
        // The test adds a line feed after each row's line, so this one ends in CR LF as in a file
        // saved on Windows. The CR must not become part of the password.
        QTest::newRow("CR LF") << QByteArray("Password=ab;c\r") << QStringLiteral("ab;c");
        QTest::newRow("Czech letters") << QByteArray("Password=žluťoučký kůň") << QStringLiteral("žluťoučký kůň");
        QTest::newRow("key in other case") << QByteArray("PASSWORD=x,y") << QStringLiteral("x,y");
        // The expected string is null and the one read may be merely empty; QString compares the
        // two as equal.
        QTest::newRow("empty") << QByteArray("Password=") << QString();
    }
    void valuesAreLiteral()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        // The row's line stands between Server and another section, so a value running past its
        // line would show. The file also begins with a UTF-8 byte-order mark and comments, and
        // writes its section in lower case, none of which may disturb the reading.
        const QString path = write("\xEF\xBB\xBF; comment\n# another = comment\n[connection]\nServer=db\n" + line +
                                       "\n[Update]\nUpdateHost=upd;x\n",
                                   QFile::ReadOwner | QFile::WriteOwner);
        const db::Settings s = db::Settings::load(path);
        QCOMPARE(s.password, value);
        QCOMPARE(s.server, QStringLiteral("db"));
    }

    // Checks the parser by itself. Its map is keyed "section/key" in lower case, and keys before
    // the first section go under "general".
    void commentsAndSectionsOnTheirOwnLines()
    {
        const QVariantMap map = db::IniFormat::parse("  ; Password=commented\n"
                                                     "Top=level\n"
                                                     "[ Connection ]\r\n"
                                                     "  # Server=commented\r\n"
                                                     "no equals sign\r\n"
                                                     "=no key\r\n"
                                                     "Server = db ; not a comment\r\n"
                                                     "[a/b]\nk/e=y\n");
        QCOMPARE(map.value("general/top").toString(), QStringLiteral("level"));
        QCOMPARE(map.value("connection/server").toString(), QStringLiteral("db ; not a comment"));
        QVERIFY(!map.contains("connection/password"));
        // The slash separates section from key in the map, so a slash within either name is turned
        // into a backslash: [a/b] with k/e becomes a\b/k\e.
        QCOMPARE(map.value("a\\b/k\\e").toString(), QStringLiteral("y"));
        // The three entries are top, server and k\e. The count shows that the commented lines, the
        // line without an equals sign and the one with an empty key left nothing behind.
        QCOMPARE(map.size(), 3);
    }

    // The server accepts the password exactly as written in the file.
    void realUserWithPunctuatedPassword()
    {
        // Holds the characters that a settings reader might take as separators, comments, escapes
        // or quotes, with a blank and a letter outside ASCII.
        const QString password = QStringLiteral("a,b;c#d\\e\"f=g ž");
        TestDb admin(TestDb::Role::Admin);
        // OR REPLACE lets the test run again when an account is left over from a run that stopped
        // before its DROP USER.
        admin.exec(
            QStringLiteral("CREATE OR REPLACE USER 'pawdesk_punct'@'%' IDENTIFIED BY %1").arg(TestDb::quote(password)));
        // The file below names no Database, so the settings give the default, pawdesk, and the
        // account needs a right to it.
        admin.exec(QStringLiteral("GRANT SELECT ON pawdesk.* TO 'pawdesk_punct'@'%'"));
        const db::Settings test = TestDb::settings();
        const QString path = write("[Connection]\nServer=" + test.server.toUtf8() +
                                       "\nUser_Name=pawdesk_punct\nPassword=" + password.toUtf8() + "\n",
                                   QFile::ReadOwner | QFile::WriteOwner);
        db::Connection connection;
        connection.setSettings(db::Settings::load(path));
        connection.setConnected(true);
        QVERIFY(connection.Connected());
        // The connection is still open here. The server lets a session go on after its account is
        // dropped, so the order does no harm.
        admin.exec(QStringLiteral("DROP USER 'pawdesk_punct'@'%'"));
    }

    // Connecting without a server names the file that was read, or where none was found.
    void missingServerNamesTheFile()
    {
        const QString none = m_dir.filePath(QStringLiteral("none.ini"));
        // Holds a user but no Server, so the file is found and read, and only the server is
        // missing.
        const QString empty = write("[Connection]\nUser_Name=vet\n", QFile::ReadOwner | QFile::WriteOwner);
        for (const QString& path : {none, empty}) {
            db::Connection connection;
            connection.setSettings(db::Settings::load(path));
            // Each check makes an attempt of its own: the first looks for the path, the second for
            // the reason, which differs between a file that isn't there and one without a server.
            QVERIFY_RAISES(connection.setConnected(true), path);
            QVERIFY_RAISES(connection.setConnected(true), path == none ? "no settings file" : "no server");
        }
    }

    // A key that [Connection] does not know is refused, naming the key as written, its line, the file
    // and the keys the section knows. Known keys pass in any case; other sections and keys before the
    // first section are not the connection's and pass unread.
    void unknownKeysAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("refused"); // empty: the file is read
        // Looked for as a part of the message, so it need only be a run of the listed keys. The
        // section knows more than these, as the "connection options" row shows.
        QTest::addColumn<QString>("known");
        QTest::newRow("blank for underscore")
            << QByteArray("[Connection]\nServer=db\nUser Name=pawdesk\n")
            << QStringLiteral("\"User Name\" in [Connection] (line 3)")
            << QStringLiteral("Server, Database, User_Name, Password, ConnectTimeout");
        QTest::newRow("other case") << QByteArray("[CONNECTION]\nSERVER=db\nuser_NAME=vet\n[UPDATE]\nupdatehost=u\n")
                                    << QString() << QString();
        // The message gives the key as the user wrote it, but the section in its standard
        // spelling, although the file has [connection].
        QTest::newRow("misspelt, in a section written in another case")
            << QByteArray("[connection]\nServer=db\nSever=db2\n")
            << QStringLiteral("\"Sever\" in [Connection] (line 3)")
            << QStringLiteral("Server, Database, User_Name, Password, ConnectTimeout");
        // Covers a key before the first section, a section of another name and a section with an
        // empty name. None of their keys may be held against the connection.
        QTest::newRow("other sections")
            << QByteArray("Anything=1\n[Colors]\nBackground=red\n[Connection]\nServer=db\n[]\nx=1\n") << QString()
            << QString();
        // The TLS paths here are only examples. DISABLED keeps load from looking for the files, so
        // the row tests the key names alone.
        QTest::newRow("connection options")
            << QByteArray("[Connection]\nServer=db\nConnectTimeout=5\nReadTimeout=30\nWriteTimeout=30\n"
                          "SslMode=DISABLED\nSslCa=/ca.pem\nSslCert=/c.pem\nSslKey=/k.pem\n")
            << QString() << QString();
    }
    void unknownKeysAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, refused);
        QFETCH(QString, known);
        const QString path = write(content, QFile::ReadOwner | QFile::WriteOwner);
        // A failing QCOMPARE returns from the lambda only, yet Qt Test still records the failure,
        // so a wrong server fails the test even though the code after it runs on.
        const auto message = raisedMessage<db::Error>([&] { QCOMPARE(db::Settings::load(path).server, "db"); });
        if (refused.isEmpty()) {
            // When the load unexpectedly fails, its message becomes the failure text. value_or
            // covers the good case, where there is no message to dereference.
            QVERIFY2(!message, qPrintable(message.value_or(QString())));
            return;
        }
        QVERIFY2(message, "an unknown key was accepted");
        QVERIFY2(message->contains(refused) && message->contains(path) && message->contains(known),
                 qPrintable(*message));
    }

    // Lines that are not "Key=value", and keys given twice, are refused in [Connection] with their
    // lines, rather than ignored or taken from the last one. Nothing of a password line is quoted,
    // however it was mistyped. Other sections are left alone.
    void malformedLines_data()
    {
        QTest::addColumn<QByteArray>("lines"); // after "[Connection]\nServer=db\n"
        QTest::addColumn<QString>("refused");  // words of the refusal; empty: the file is read
        QTest::addColumn<QString>("secret");   // what the refusal must not hold
        QTest::newRow("no = sign") << QByteArray("SslMode REQUIRED\n") << "not \"Key=value\" (line 3)"
                                   << "REQUIRED";
        QTest::newRow("password without =") << QByteArray("Password Tajne1\n") << "not \"Key=value\" (line 3)"
                                            << "Tajne1";
        // This line does have an equals sign, so it parses as a key named "Password: Tajne1". An
        // unknown key is normally quoted in the refusal, which here would give away the password.
        QTest::newRow("password with a colon")
            << QByteArray("Password: Tajne1=xyz\n")
            << "a key (not shown, as it may hold a password) in [Connection] (line 3)"
            << "Tajne1";
        QTest::newRow("password with a blank") << QByteArray("Password Tajne1=xyz\n") << "(line 3)"
                                               << "Tajne1";
        // The secret is the common beginning of both values, so one check covers either being
        // quoted. The keys differ in case and still count as the same one.
        QTest::newRow("password twice") << QByteArray("Password=Tajne1\npassword=Tajne2\n")
                                        << "gives Password in [Connection] twice (lines 3 and 4)"
                                        << "Tajne";
        QTest::newRow("server twice") << QByteArray("User_Name=vet\nSERVER=db2\n")
                                      << "gives Server in [Connection] twice (lines 2 and 4)"
                                      << "db2";
        QTest::newRow("a second [Connection]") << QByteArray("[Update]\nUpdateHost=u\n[Connection]\nserver=db2\n")
                                               << "gives Server in [Connection] twice (lines 2 and 6)"
                                               << "db2";
        // A line without an equals sign and a key given twice, both refused in [Connection], pass
        // here.
        QTest::newRow("other sections") << QByteArray("[Colors]\nred\nx=1\nx=2\n") << QString() << QString();
        // Without its "]" the keys after it would fall into the section before.
        QTest::newRow("section without ]") << QByteArray("[Update\nUpdateHost=u\n")
                                           << "a section line without its closing \"]\" (line 3)" << QString();
        QTest::newRow("other section without ]")
            << QByteArray("[Colors\nx=1\n") << "a section line without its closing \"]\" (line 3)" << QString();
        // The client library would cut the value at the NUL without a word.
        QTest::newRow("NUL in the password") << QByteArray("Password=Tajne\0X\n", 17)
                                             << "NUL character in the value of Password in [Connection] (line 3)"
                                             << "Tajne";
        // The length is given because a QByteArray made from a plain literal would end at the NUL:
        // 10 for "User_Name=", 3 for "vet", the NUL and the line feed make 15.
        QTest::newRow("NUL in the user") << QByteArray("User_Name=vet\0\n", 15)
                                         << "NUL character in the value of User_Name in [Connection] (line 3)"
                                         << "vet";
    }
    void malformedLines()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, refused);
        QFETCH(QString, secret);
        const QString path = write("[Connection]\nServer=db\n" + lines, QFile::ReadOwner | QFile::WriteOwner);
        const auto message = raisedMessage<db::Error>([&] { QCOMPARE(db::Settings::load(path).server, "db"); });
        if (refused.isEmpty()) {
            QVERIFY2(!message, qPrintable(message.value_or(QString())));
            return;
        }
        QVERIFY2(message, "the file was read");
        QVERIFY2(message->contains(refused) && message->contains(path), qPrintable(*message));
        // The emptiness check comes first because every string contains the empty one, so a row
        // without a secret would fail.
        QVERIFY2(secret.isEmpty() || !message->contains(secret), qPrintable(*message));
    }

    // Whoever can write the settings file can send the connection, and the password, to a server of
    // their own, or name their own update server and key: such a file is refused whatever it holds.
    void writableFileIsRefused_data()
    {
        // File modes in octal, as chmod takes them; the leading 0 in the rows makes them octal in
        // C++ too.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withPassword");
        QTest::addColumn<bool>("refused");
        // These three rows let others, the group, or both write, without letting them read.
        // Writing alone is enough for the refusal.
        QTest::newRow("0602") << 0602 << true << true;
        QTest::newRow("0620") << 0620 << true << true;
        QTest::newRow("0622") << 0622 << true << true;
        QTest::newRow("0622 without a password") << 0622 << false << true;
        QTest::newRow("0666 without a password") << 0666 << false << true;
        QTest::newRow("0600") << 0600 << true << false;
        // Others may read this file but not change it, and it holds no password, so it loads.
        QTest::newRow("0644 without a password") << 0644 << false << false;
    }
    void writableFileIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, withPassword);
        QFETCH(bool, refused);
        QFile::Permissions perms;
        // Qt's permission flags have other values than the octal mode bits, so the mode can't
        // simply be cast. For 0620 the loop picks ReadOwner, WriteOwner and WriteGroup.
        const std::pair<int, QFile::Permission> bits[] = {{0400, QFile::ReadOwner}, {0200, QFile::WriteOwner},
                                                          {0040, QFile::ReadGroup}, {0020, QFile::WriteGroup},
                                                          {0004, QFile::ReadOther}, {0002, QFile::WriteOther}};
        for (const auto& [bit, permission] : bits)
            if (mode & bit)
                perms |= permission;
        const QString path = write(QByteArray("[Connection]\nServer=db\n") + (withPassword ? "Password=s3cret\n" : "") +
                                       "[Update]\nUpdateHost=u\nUpdatePublicKey=RWQkey\n",
                                   perms);
        const auto message = raisedMessage<db::Error>([&] { db::Settings::load(path); });
        if (!refused) {
            QVERIFY2(!message, qPrintable(message.value_or(QString())));
            return;
        }
        QVERIFY2(message, "a file others can write was read");
        // The path is wanted twice: in the sentence that names the file, and in the command, so
        // that it can be copied as it stands.
        QVERIFY2(message->contains(QStringLiteral("The settings file %1 can be changed by other users").arg(path)) &&
                     message->contains(QStringLiteral("(chmod go-w %1)").arg(path)),
                 qPrintable(*message));
        QVERIFY(!message->contains(QStringLiteral("s3cret")));
    }

    // A file in another encoding is named and refused, rather than read with its letters replaced.
    void notUtf8IsRefused()
    {
        const QString path = write("[Connection]\nServer=db\nPassword=\x9Elu\x9Dou\xE8k\xFD\n", QFile::ReadOwner);
        const auto message = raisedMessage<db::Error>([&] { db::Settings::load(path); });
        QVERIFY2(message, "a cp1250 file was accepted");
        QVERIFY2(message->contains(path) && message->contains(QStringLiteral("not valid UTF-8 (line 3)")),
                 qPrintable(*message));
    }

    // Without User_Name nothing is tried, as the client would log in as the system user. Without a
    // password the server is asked, as an account may have none; its refusal then says what is missing.
    void missingUserOrPasswordNamesTheKey()
    {
        const db::Settings test = TestDb::settings();
        const QString noUser = write("[Connection]\nServer=" + test.server.toUtf8() + "\nPassword=x\n",
                                     QFile::ReadOwner | QFile::WriteOwner);
        // This row relies on the test account having a password. With an account that needs none
        // the server would let the connection in and no refusal would come.
        const QString noPassword =
            write("[Connection]\nServer=" + test.server.toUtf8() + "\nUser_Name=" + test.userName.toUtf8() + "\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        // Both texts end in "of ", and the path is appended when they are compared, so the message
        // must name key, section and file in one phrase.
        for (const auto& [path, missing] : {std::pair{noUser, "no user is set (User_Name in [Connection] of "},
                                            std::pair{noPassword, "Password in [Connection] of "}}) {
            db::Connection connection;
            connection.setSettings(db::Settings::load(path));
            const auto message = raisedMessage<db::Error>([&] { connection.setConnected(true); });
            QVERIFY2(message, qPrintable(path));
            QVERIFY2(message->contains(QLatin1String(missing) + path), qPrintable(*message));
        }
        // The same file with the password from the environment connects.
        qputenv("PAWDESK_PASSWORD", test.password.toUtf8());
        db::Connection connection;
        // Loaded anew after the variable was set: the password is taken from the environment while
        // loading, so settings read earlier would still lack it.
        connection.setSettings(db::Settings::load(noPassword));
        connection.setConnected(true);
        QVERIFY(connection.Connected());
    }

    // The connection's keys: the server list, time-outs and TLS, with their defaults, and values
    // refused with the key's name.
    void connectionKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        // Settings are written as server|connect|read|write|mode, with the time-outs in seconds.
        // The bar also tells the two kinds of row apart: a text without one is a refusal.
        QTest::addColumn<QString>("expected"); // what the settings read, or the refusal's words
        QTest::newRow("defaults") << QByteArray() << "db|10|60|60|PREFERRED";
        // Blanks around the names are trimmed and the empty entry between the two commas is
        // dropped.
        QTest::newRow("server list") << QByteArray("Server= db1.example , db2.example,,db3 \n")
                                     << "db1.example,db2.example,db3|10|60|60|PREFERRED";
        // An IPv6 address may stand without brackets when it has no port: fe80::2 has to stay
        // whole and not be split at a colon. With a port it needs them.
        QTest::newRow("ports and addresses")
            << QByteArray("Server=db1.example:3307, 10.0.0.7,10.0.0.8:33060, [2001:db8::1]:3307, fe80::2, [::1]\n")
            << "db1.example:3307,10.0.0.7,10.0.0.8:33060,[2001:db8::1]:3307,fe80::2,[::1]|10|60|60|PREFERRED";
        // The list is split at commas only, so the semicolon stays within the entry and the whole
        // entry is refused and quoted.
        QTest::newRow("server with an option") << QByteArray("Server=host;socket=/other/sock\n")
                                               << "Server in [Connection] of %1 has \"host;socket=/other/sock\"";
        QTest::newRow("server with a comment") << QByteArray("Server=127.0.0.92 ; main server\n")
                                               << "Server in [Connection] of %1 has \"127.0.0.92 ; main server\"";
        // Only the entry at fault is quoted, not the good one before it.
        QTest::newRow("server with a path")
            << QByteArray("Server=db1, /run/mysqld/mysqld.sock\n") << "\"/run/mysqld/mysqld.sock\"";
        // Ports end at 65535, so this is the first number past the range.
        QTest::newRow("port out of range") << QByteArray("Server=db1:65536\n") << "\"db1:65536\"";
        QTest::newRow("empty port") << QByteArray("Server=db1:\n") << "\"db1:\"";
        QTest::newRow("IPv4 in brackets") << QByteArray("Server=[10.0.0.7]:3307\n") << "\"[10.0.0.7]:3307\"";
        // 86400 seconds, a full day, is the largest time-out accepted; the rows with 0 and 86401
        // test just outside either end.
        QTest::newRow("time-outs") << QByteArray("ConnectTimeout=2\nreadtimeout= 30\nWriteTimeout=86400\n")
                                   << "db|2|30|86400|PREFERRED";
        QTest::newRow("mode in lower case") << QByteArray("SslMode=verify_identity\n") << "db|10|60|60|VERIFY_IDENTITY";
        QTest::newRow("mode disabled") << QByteArray("SslMode=DISABLED\n") << "db|10|60|60|DISABLED";
        QTest::newRow("time-out zero") << QByteArray("ReadTimeout=0\n")
                                       << "ReadTimeout in [Connection] of %1 must "
                                          "be a number of seconds from 1 to 86400, not \"0\"";
        QTest::newRow("time-out not a number") << QByteArray("ConnectTimeout=10s\n")
                                               << "ConnectTimeout in [Connection] "
                                                  "of %1 must be a number of seconds "
                                                  "from 1 to 86400, not \"10s\"";
        QTest::newRow("time-out beyond a day") << QByteArray("WriteTimeout=86401\n")
                                               << "WriteTimeout in [Connection] "
                                                  "of %1 must be a number of seconds "
                                                  "from 1 to 86400, not \"86401\"";
        QTest::newRow("unknown mode") << QByteArray("SslMode=ON\n") << "VERIFY_IDENTITY, not \"ON\"";
        // Clear text for PAM accounts only where the certificate is verified.
        QTest::newRow("clear text, verified")
            << QByteArray("SslMode=VERIFY_CA\nAllowClearTextPassword=yes\n") << "db|10|60|60|VERIFY_CA";
        // Without an SslMode line the default, PREFERRED, is what gets judged, and the message
        // names it although the file doesn't.
        QTest::newRow("clear text, default mode")
            << QByteArray("AllowClearTextPassword=yes\n")
            << "AllowClearTextPassword=yes in [Connection] of %1 sends the password as it is, so it needs "
               "SslMode=VERIFY_CA or VERIFY_IDENTITY, not PREFERRED";
        // The refusal is about the mode, which shows that "true" was understood as yes.
        QTest::newRow("clear text, REQUIRED")
            << QByteArray("SslMode=REQUIRED\nAllowClearTextPassword=true\n") << "VERIFY_IDENTITY, not REQUIRED";
        QTest::newRow("clear text, off") << QByteArray("SslMode=REQUIRED\nAllowClearTextPassword=no\n")
                                         << "db|10|60|60|REQUIRED";
        QTest::newRow("clear text, not yes or no")
            << QByteArray("AllowClearTextPassword=maybe\n") << "must be yes or no, not \"maybe\"";
    }
    void connectionKeys()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, expected);
        // Rows that begin with Server bring their own server. Putting one in front of them too
        // would be refused as a key given twice.
        const QByteArray head = lines.startsWith("Server") ? "[Connection]\n" : "[Connection]\nServer=db\n";
        const QString path = write(head + lines, QFile::ReadOwner | QFile::WriteOwner);
        if (!expected.contains(QLatin1Char('|'))) {
            const auto refusal = raisedMessage<db::Error>([&] { db::Settings::load(path); });
            QVERIFY2(refusal, "a bad value was accepted");
            // The path is filled in only where the text has a place for it, as arg() on a string
            // without a marker prints a warning. The path itself is required in either case.
            QVERIFY2(refusal->contains(expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected) &&
                         refusal->contains(path),
                     qPrintable(*refusal));
            return;
        }
        db::Settings s = db::Settings::load(path);
        // Rows about the server list compare the entries as servers() splits them: " db1.example ,
        // db2.example,,db3" is joined again as "db1.example,db2.example,db3". The other rows keep
        // the value as read.
        if (lines.startsWith("Server"))
            s.server = s.servers().join(QLatin1Char(','));
        QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(s.server)
                     .arg(s.connectTimeout)
                     .arg(s.readTimeout)
                     .arg(s.writeTimeout)
                     .arg(db::Settings::sslModeName(s.sslMode)),
                 expected);
    }

    // The TLS files: a key that other users or its group can read is refused, as a readable password
    // is; a file that is missing, unreadable or not what its key says is named with its key, and so is
    // a key without its certificate. The files count only where TLS is used.
    void tlsFiles_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("refused"); // words of the refusal, "%1" for the key file; empty: read
        // The % words stand for paths known only when the test runs. Lines starting with %chmod-
        // are orders to the test and don't reach the settings file.
        const QByteArray good = "SslCa=%ca\nSslCert=%cert\nSslKey=%key\n";
        QTest::newRow("good files") << good + "SslMode=VERIFY_CA\n" << QString();
        QTest::newRow("key readable by others") << good + "%chmod-key 0604\n"
                                                << "chmod 600 %1";
        QTest::newRow("key readable by its group") << good + "%chmod-key 0640\n"
                                                   << "chmod 600 %1";
        QTest::newRow("key private") << good + "%chmod-key 0400\n" << QString();
        // Whoever can replace the CA, the certificate or the key decides whom the connection trusts.
        QTest::newRow("key writable by others") << good + "%chmod-key 0602\n"
                                                << "(SslKey in [Connection] of %path) can be changed by other "
                                                   "users. Make it writable by its owner only (chmod go-w %key)";
        // The row sets VERIFY_CA because the CA file is looked at only when the server's
        // certificate is to be verified.
        QTest::newRow("CA writable by its group") << good + "SslMode=VERIFY_CA\n%chmod-ca 0664\n"
                                                  << "%ca (SslCa in [Connection] of %path) can be changed";
        QTest::newRow("certificate writable by others") << good + "%chmod-cert 0646\n"
                                                        << "chmod go-w %cert";
        // A certificate is public, so unlike the key it may be readable by everyone.
        QTest::newRow("certificate readable by others") << good + "%chmod-cert 0644\n" << QString();
        QTest::newRow("key without certificate")
            << QByteArray("SslKey=%key\n") << "SslKey in [Connection] of %path names a client key, but SslCert";
        QTest::newRow("missing certificate") << QByteArray("SslCert=%dir/none.pem\nSslKey=%key\n")
                                             << "%dir/none.pem (SslCert in [Connection] of %path) does not exist";
        QTest::newRow("certificate is a folder")
            << QByteArray("SslCert=%dir\nSslKey=%key\n") << "%dir (SslCert in [Connection] of %path) cannot be read";
        QTest::newRow("key as certificate") << QByteArray("SslCert=%key\nSslKey=%key\n")
                                            << "(SslCert in [Connection] of %path) is not a certificate in PEM form";
        // The CA file has private permissions, so the permission check passes and the refusal
        // comes from what the file holds.
        QTest::newRow("certificate as key")
            << QByteArray("SslCert=%cert\nSslKey=%ca\n") << "(SslKey in [Connection] of %path) is not a private key";
        // The settings file itself serves as a file that exists and can be read but has no
        // certificate in it.
        QTest::newRow("not a CA file, verifying") << QByteArray("SslMode=VERIFY_IDENTITY\nSslCa=%path\n")
                                                  << "(SslCa in [Connection] of %path) is not a "
                                                     "certificate in PEM form";
        QTest::newRow("CA file unused without verifying")
            << QByteArray("SslMode=REQUIRED\nSslCa=%dir/none.pem\n") << QString();
        QTest::newRow("files unused without TLS")
            << QByteArray("SslMode=DISABLED\nSslCert=%dir/none.pem\nSslKey=%dir/none.pem\n") << QString();
    }
    void tlsFiles()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        // Between the BEGIN and END lines there is no real certificate or key. As the good rows
        // load with it, load goes by the PEM labels and leaves the content to the TLS library. The
        // file starts private to its owner, so only a row's %chmod- line makes it open to others.
        const auto pem = [&](const char* name, const QByteArray& kind) {
            const QString file = dir.filePath(QLatin1String(name));
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(file));
            f.write("-----BEGIN " + kind + "-----\nMIIB\n-----END " + kind + "-----\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            return file;
        };
        const QString ca = pem("ca.pem", "CERTIFICATE"), cert = pem("client.pem", "CERTIFICATE"),
                      key = pem("client-key.pem", "PRIVATE KEY");
        const QString path = dir.filePath(QStringLiteral("pawdesk.ini"));
        // Takes the text by value because replace() changes it in place. It serves both the
        // settings lines and the expected words, so that both hold the same paths; %1 is left for
        // later.
        const auto expand = [&](QString text) {
            return text.replace(QLatin1String("%path"), path)
                .replace(QLatin1String("%dir"), dir.path())
                .replace(QLatin1String("%ca"), ca)
                .replace(QLatin1String("%cert"), cert)
                .replace(QLatin1String("%key"), key);
        };
        QString content = QStringLiteral("[Connection]\nServer=db\n");
        for (const QString& line : QString::fromUtf8(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("%chmod-"))) {
                content += expand(line) + QLatin1Char('\n');
                continue;
            }
            // For "%chmod-key 0604" the first word is cut after its 7 characters "%chmod-",
            // leaving "key". Any name other than ca or cert means the key file.
            const QString which = line.section(QLatin1Char(' '), 0, 0).mid(7);
            const QString file = which == u"ca" ? ca : which == u"cert" ? cert : key;
            // Read as octal: "0604" sets ReadOwner, WriteOwner and ReadOther below.
            const uint mode = line.section(QLatin1Char(' '), 1).toUInt(nullptr, 8);
            QFile::Permissions perms;
            if (mode & 0400)
                perms |= QFile::ReadOwner;
            if (mode & 0200)
                perms |= QFile::WriteOwner;
            if (mode & 0040)
                perms |= QFile::ReadGroup;
            if (mode & 0004)
                perms |= QFile::ReadOther;
            if (mode & 0020)
                perms |= QFile::WriteGroup;
            if (mode & 0002)
                perms |= QFile::WriteOther;
            QVERIFY(QFile::setPermissions(file, perms));
        }
        QVERIFY(writeFile(path, content.toUtf8()));
        // Private to its owner, so that a refusal can come only from the TLS files and not from
        // the settings file's own permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const auto message = raisedMessage<db::Error>([&] { QCOMPARE(db::Settings::load(path).server, "db"); });
        if (refused.isEmpty()) {
            QVERIFY2(!message, qPrintable(message.value_or(QString())));
            return;
        }
        QVERIFY2(message, "the file was read");
        const QString words = expand(refused);
        // For "chmod 600 %1" the marker becomes the path of the key file, so the message must give
        // a command that can be run as it is.
        QVERIFY2(message->contains(words.contains(QLatin1String("%1")) ? words.arg(key) : words), qPrintable(*message));
    }

    // Only the argument list is looked at here; the files named need not exist. Without --config
    // only the end of the path is compared, as its beginning depends on the system and the user.
    // The option without a path after it is an error, not a fall back to the default.
    void configArgument()
    {
        QCOMPARE(db::Settings::pathFromArguments({"pawdesk", "--config", "/x/a.ini"}), QStringLiteral("/x/a.ini"));
        QCOMPARE(db::Settings::pathFromArguments({"pawdesk", "--config=/x/b.ini"}), QStringLiteral("/x/b.ini"));
        QVERIFY(db::Settings::pathFromArguments({"pawdesk"}).endsWith(QStringLiteral("/pawdesk/pawdesk.ini")));
        QVERIFY_THROWS_EXCEPTION(db::Error, db::Settings::pathFromArguments({"pawdesk", "--config"}));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
