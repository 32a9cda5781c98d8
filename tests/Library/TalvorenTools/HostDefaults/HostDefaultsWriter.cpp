// Writes one fax setting for every user, as another process would:
//   hostdefaults-writer <domain> <key> <value>   (value "--remove" removes the key)
#include "Library/TalvorenTools/HostDefaults/QVXHostDefaults.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: hostdefaults-writer <domain> <key> <value>\n");
        return 2;
    }
    QVXHostDefaults defaults(arguments.at(1));
    const QVariant value = arguments.at(3) == QLatin1String("--remove") ? QVariant() : QVariant(arguments.at(3));
    const VoidResult written = defaults.setObject(value, arguments.at(2));
    if (!written.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error().toString()));
        return 1;
    }
    return 0;
}
