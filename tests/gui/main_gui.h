#pragma once

#include "ui/Application.h"

#include <QTemporaryDir>
#include <QTest>

// GUI tests run on the program's own application object, which catches what escapes a handler. The
// windows keep their sizes in a configuration folder of the test's own, never the user's.
#define PAWDESK_GUI_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir configHome;                                                                                      \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());                                                   \
        ui::Application app(argc, argv);                                                                               \
        app.Initialize();                                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
