// The main of every test executable: the Qt application the module needs,
// offscreen, with network destinations held to loopback (and, for the web
// engine's tests, the suite's schemes registered before the application).
#include "Platform/NetworkTargets.h"
#if defined(PARLOVO_TEST_WEBENGINE)
#include "Platform/WebEngine/WebEngineSetup.h"
#endif

#include <gtest/gtest.h>

#if defined(PARLOVO_TEST_APP_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(PARLOVO_TEST_APP_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
#if defined(PARLOVO_TEST_WEBENGINE)
    WebEngineSetup::registerSchemes();
#endif
    TestApplication app(argc, argv);
    NetworkTargets::setLoopbackOnly(true);
    return RUN_ALL_TESTS();
}
