// Sends the property list on standard input to the tool at the socket named by
// the argument, with the tools' client, and writes the reply's fields as a
// property list on standard output. Exit 1 when no reply came.
#include "Library/QVXHelperTool/QVXHelperToolClient.h"
#include "Platform/PropertyList.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const Result<QVariant> request = PropertyList::parse(input.readAll());
    if (!request.ok())
        return 2;
    const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(QString::fromLocal8Bit(argv[1]), request->toMap());
    if (!reply.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(reply.error().localizedDescription()));
        return 1;
    }
    const QVariantMap fields{{QVXHelperToolResultKey, reply->result},
                             {QVXHelperToolResponseKey, reply->response},
                             {QVXHelperToolErrorKey, reply->error}};
    const QByteArray out = PropertyList::serialize(fields).valueOr({});
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
