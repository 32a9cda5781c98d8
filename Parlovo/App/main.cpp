// parlovo: the application. Everything but the event loop is in QVXParlovoApplication.
#include "Parlovo/App/QVXParlovoApplication.h"
#include "Platform/WebEngine/WebEngineSetup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Qt WebEngine (a web-interface box's pages) shares its contexts; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine takes the schemes of pages served from memory (a long printed fax log) only before it starts.
    WebEngineSetup::registerSchemes();
    QApplication application(argc, argv);
    QVXParlovoApplication parlovo;
    if (const std::optional<int> exitCode = parlovo.start(application.arguments()))
        return *exitCode;
    return application.exec();
}
