// The platform layer without a database: message box texts, the program title, the style, start-up
// failure, and the application object catching what escapes a handler.
#include "app/Startup.h"
#include "common/TestDb.h"
#include "gui/GuiFixture.h"
#include "gui/main_gui.h"
#include "ui/Application.h"
#include "ui/AutoSelectEdit.h"
#include "ui/Button.h"
#include "ui/DBCheckBox.h"
#include "ui/Handler.h"
#include "ui/MessageBoxes.h"
#include "ui/StyleManager.h"
#include "windows/Unit1.h"

#include <QFile>
#include <QTemporaryDir>

// Qt Test runs each private slot in order, and a slot with a _data twin runs once for each row of
// that twin. The slots drive the ui classes or pawdesk::run directly and then read what was put on
// the screen: from a BoxScript, which holds each box's text, caption, icon and buttons, or from a
// RealBoxes where the size of the box matters. Either is a local made before the call under test,
// so its counts start at zero in each slot. The application object is shared, and styles() does
// not put the earlier style back.
class TestPlatform final : public QObject
{
    Q_OBJECT

private slots:
    // The rows turn on the code of the last character: above '.' (0x2E) a full stop is added,
    // otherwise the text stays as it is. So "/" (0x2F) gets one, while ")" (0x29) and "!" (0x21)
    // do not.
    void defaultErrorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Connection lost"
                                << "Connection lost.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation (below '.')") << "Stop!"
                                                 << "Stop!";
        QTest::newRow("closing parenthesis") << "List index out of bounds (1)"
                                             << "List index out of bounds (1)";
        QTest::newRow("slash (above '.')") << "path a/"
                                           << "path a/.";
        // "í" is U+00ED and counts as above '.'; compared as a signed byte of UTF-8 it would be
        // negative and get no full stop.
        QTest::newRow("Czech letter") << "Chyba připojení"
                                      << "Chyba připojení.";
        // With no last character to look at, the result must stay empty, not become a lone ".".
        QTest::newRow("empty") << ""
                               << "";
    }
    void defaultErrorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ui::Application::errorText(message), shown);
    }

    // A box never grows past the screen: a long text is cut with "…" at a line end where one fits,
    // and the box's frame and buttons stay on the screen, where the mouse reaches them.
    void boxFitsTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("linesKept"); // -1: shown whole
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines << QStringLiteral("řádek %1").arg(i);
        // The tags and the CR LF must come back literally, so the box may not take the text for
        // HTML.
        QTest::newRow("short") << QStringLiteral("Uložit <b>změny</b>?\r\nAno") << -1;
        // 10 is a floor, not the exact number of lines kept, which depends on the screen and the
        // font.
        QTest::newRow("150 lines, CR LF") << lines.join(QStringLiteral("\r\n")) << 10;
        QTest::newRow("150 lines, CR") << lines.join(QLatin1Char('\r')) << 10;
        // 20 characters times 600 give 12000 without a line break, so there are no kept lines to
        // count and the minimum is 0.
        QTest::newRow("long paragraph") << QStringLiteral("Pes kašle a nežere. ").repeated(600) << 0;
        QTest::newRow("one long word") << QStringLiteral("x").repeated(30000) << 0;
        // Each emoji is two UTF-16 units, so a cut at an arbitrary unit could leave half of one.
        QTest::newRow("emoji") << QStringLiteral("😺").repeated(20000) << 0;
    }
    void boxFitsTheScreen()
    {
        QFETCH(QString, text);
        QFETCH(int, linesKept);
        RealBoxes boxes;
        QCOMPARE(ui::MessageDlg(text, ui::MsgDlgType::Confirmation, ui::mbOK | ui::mbCancel), int(ui::mrOk));
        // A failed QCOMPARE leaves the function, so this check also guards the [0] accesses below.
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(boxes.offScreen()[0], QStringList());
        const QString shown = boxes.texts()[0];
        if (linesKept < 0) {
            QCOMPARE(shown, text);
            return;
        }
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // Less the ellipsis, and the zero-width spaces that let a long word wrap.
        QString kept = shown.chopped(1).remove(QChar(0x200B));
        // A cut at a line end puts a line feed before the ellipsis. The text with bare CR has none
        // there, so it is dropped before the comparison; with CR LF what remains is still a
        // beginning of the text.
        if (kept.endsWith(QLatin1Char('\n')))
            kept.chop(1);
        QVERIFY(text.startsWith(kept));
        // An empty string would pass startsWith, and back() needs at least one character, so
        // emptiness is tested first.
        QVERIFY(!kept.isEmpty() && !kept.back().isHighSurrogate());
        // Counting CR works for both line-end rows, as each holds one CR between lines.
        QVERIFY2(kept.count(QLatin1Char('\r')) >= linesKept, qPrintable(shown));
    }

    void programTitle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("windows name") << "C:/Program Files/pawdesk.exe"
                                      << "pawdesk";
        // A name all in capitals keeps only the first one; a name in lower case is not
        // capitalised, as the row above shows.
        QTest::newRow("upper case") << "/opt/PAWDESK.EXE"
                                    << "Pawdesk";
        QTest::newRow("no extension") << "/usr/bin/pawdesk"
                                      << "pawdesk";
        // The name ends at the first dot; cutting at the last one would give "Paw.Desk".
        QTest::newRow("two dots") << "/x/Paw.Desk.exe"
                                  << "Paw";
    }
    void programTitle()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(ui::Application::programTitle(file), title);
    }

    void escapedExceptionGoesToDefaultBox()
    {
        BoxScript boxes;
        ui::Button button(QStringLiteral("x"));
        // Handlers are connected through ui::handler, which hands what escapes them to the application object.
        QObject::connect(&button, &QPushButton::clicked,
                         ui::handler([] { throw std::runtime_error("Zkouška chyby"); }));
        // The click is delivered straight to the button, which is never shown, and the handler has
        // finished when this returns.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.shown().size(), 1);
        // The text ends in "y", so it gains the full stop that defaultErrorText() checks.
        QCOMPARE(boxes.shown()[0].text, QStringLiteral("Zkouška chyby."));
        QCOMPARE(boxes.shown()[0].caption, ui::Application::instance()->Title());
        QCOMPARE(boxes.shown()[0].icon, ui::MsgIcon::Stop);
        QCOMPARE(boxes.shown()[0].buttons, QStringList({"OK"}));
    }

    void styles()
    {
        BoxScript boxes;
        QVERIFY(!ui::StyleManager::TrySetStyle(QStringLiteral("Neon Nights")));
        QCOMPARE(boxes.shown().size(), 1);
        // No full stop is added here, although the text ends in a letter: this box does not follow
        // the rule for escaped exceptions.
        QCOMPARE(boxes.shown()[0].text, QStringLiteral("Style 'Neon Nights' not found"));
        QCOMPARE(boxes.shown()[0].buttons, QStringList({"Close"}));
        QCOMPARE(boxes.shown()[0].caption, QStringLiteral("Error"));
        QVERIFY(ui::StyleManager::TrySetStyle(QStringLiteral("Slate Classico")));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
        // Still the one box from the unknown name: a style that is found reports nothing.
        QCOMPARE(boxes.shown().size(), 1);
    }

    void phraseEditSelectsOnKeyboardFocusOnly_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("selectsAll");
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("from code") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << false;
        QTest::newRow("context menu closed") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << false;
    }
    void phraseEditSelectsOnKeyboardFocusOnly()
    {
        QFETCH(int, reason);
        QFETCH(bool, selectsAll);
        ui::AutoSelectEdit edit(QStringLiteral("kočka"));
        // Placing the cursor leaves nothing selected, so any selection found later comes from the
        // focus event.
        edit.setCursorPosition(2);
        QFocusEvent in(QEvent::FocusIn, Qt::FocusReason(reason));
        // Sending the event by hand fixes the reason and needs no visible or active window.
        QApplication::sendEvent(&edit, &in);
        QCOMPARE(edit.selectedText(), selectsAll ? QStringLiteral("kočka") : QString());
    }

    void checkBoxCycle()
    {
        ui::DBCheckBox box(QStringLiteral("volat lékaře"));
        box.setValueChecked(QStringLiteral("A"));
        box.setValueUnchecked(QStringLiteral("N"));
        QCOMPARE(box.checkState(), Qt::PartiallyChecked); // nothing bound: greyed
        box.click();
        QCOMPARE(box.checkState(), Qt::Checked);
        box.click();
        QCOMPARE(box.checkState(), Qt::Unchecked);
        // A plain tri-state QCheckBox would go from unchecked back to grey; here clicks only
        // alternate between the two values once grey is left.
        box.click();
        QCOMPARE(box.checkState(), Qt::Checked);
    }

    // No server listens on this address: one box with the connection's error, exit code 1, and no
    // window was ever shown.
    void startupWithoutDatabase()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\nServer=127.0.0.9\nUser_Name=nobody\n");
        // Closing flushes the buffered text, which run() must find in the file.
        f.close();

        BoxScript boxes;
        struct ShowWatch : QObject
        {
            int shown = 0;
            // Installed on the application object, the filter sees the events of all its objects,
            // hence the isWidgetType() test before the cast.
            bool eventFilter(QObject* o, QEvent* e) override
            {
                // The small window that names the host while start-up waits does not count.
                if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() &&
                    o->objectName() != QLatin1String("ConnectingWindow"))
                    ++shown;
                // False lets the event go on to its receiver, so watching changes nothing.
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        const int code = pawdesk::run(*ui::Application::instance(), {"pawdesk", "--config", ini});
        qApp->removeEventFilter(&watch);

        QCOMPARE(code, 1);
        QCOMPARE(watch.shown, 0);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown()[0].caption, ui::Application::instance()->Title());
        QVERIFY2(boxes.shown()[0].text.contains(QStringLiteral("se nelze připojit")),
                 qPrintable(boxes.shown()[0].text));
        // The box's text is the program's Czech sentence; the English error of the database client
        // belongs in the details.
        QVERIFY2(boxes.shown()[0].details.contains(QStringLiteral("Can't connect")),
                 qPrintable(boxes.shown()[0].details));
        QCOMPARE(boxes.shown()[0].buttons, QStringList({"OK"}));
        // Stronger than the count of shown windows: no main window exists, not even a hidden one.
        QVERIFY(!Form1);
    }

    void readablePasswordFileStopsStartup()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("pawdesk.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Connection]\nServer=127.0.0.9\nPassword=tajne-heslo\n");
        f.close();
        // Owner read and write plus read for others, set explicitly so that the umask of the
        // machine does not decide the outcome.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        BoxScript boxes;
        QCOMPARE(pawdesk::run(*ui::Application::instance(), {"pawdesk", "--config", ini}), 1);
        QCOMPARE(boxes.shown().size(), 1);
        // This caption and the "chmod 600" advice tell the refusal apart from a failed connection,
        // which also returns 1 but is captioned with the program's title.
        QCOMPARE(boxes.shown()[0].caption, QStringLiteral("Application Error"));
        QVERIFY(boxes.shown()[0].text.contains(QStringLiteral("chmod 600")));
        // The message may name the problem but must not show the password itself.
        QVERIFY(!boxes.shown()[0].text.contains(QStringLiteral("tajne-heslo")));
    }
};

PAWDESK_GUI_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
