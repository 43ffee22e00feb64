#pragma once

#include "ui/Application.h"

#include <QTest>

// GUI tests run on the program's own application object, which catches what escapes a handler.
#define PAWDESK_GUI_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        ui::Application app(argc, argv);                                                                               \
        app.Initialize();                                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
