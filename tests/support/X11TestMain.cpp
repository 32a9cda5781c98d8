// The main of a test executable that needs a real X11 session: an Xvfb of its
// own, started unless ctest only lists the cases.
#include "tests/support/PrivateXServer.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<PrivateXServer> server;
    if (GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        server = std::make_unique<PrivateXServer>();
        if (!server->isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(server->failure()));
            return 1;
        }
        qputenv("DISPLAY", server->display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
