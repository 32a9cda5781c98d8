// parlovo: the application. Everything but the event loop is in QVXParlovoApplication.
#include "Parlovo/App/QVXParlovoApplication.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QVXParlovoApplication parlovo;
    if (const std::optional<int> exitCode = parlovo.start(application.arguments()))
        return *exitCode;
    return application.exec();
}
