#pragma once

#include "Application.h"

#include <QtTest>

/* Widget tests run under the program's own application object, with Qt's own dialogs. */
#define CORVANE_APP_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        TApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
