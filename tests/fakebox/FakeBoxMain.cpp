#include "tests/fakebox/FakeBoxMain.h"

#include "Platform/QuitOnSignals.h"
#include "tests/fakebox/FakeBoxCups.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/PrivateCupsd.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int runFakeBoxMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parlovo-fakebox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated FRITZ!Box services on loopback addresses."));
    parser.addHelpOption();
    const QCommandLineOption boxOption(QStringList{QStringLiteral("b"), QStringLiteral("box")},
                                       QStringLiteral("A fixture set by name or folder (repeatable)."),
                                       QStringLiteral("fixture"));
    parser.addOption(boxOption);
    const QCommandLineOption envFileOption(QStringLiteral("env-file"),
                                           QStringLiteral("Write the environment the application needs into this file, "
                                                          "one NAME=value a line, with a host table beside it."),
                                           QStringLiteral("file"));
    parser.addOption(envFileOption);
    const QCommandLineOption cupsOption(QStringLiteral("cups"),
                                        QStringLiteral("As root: a private cupsd with the fax backend and its filter, whose "
                                                       "jobs take this folder for the system's root (the printer "
                                                       "description is put there); CUPS_SERVER goes into the environment file."),
                                        QStringLiteral("root"));
    parser.addOption(cupsOption);
    parser.process(app);

    QStringList fixtures = parser.values(boxOption);
    if (fixtures.isEmpty())
        fixtures.append(QStringLiteral("basic"));

    FakeBoxNetwork network(0);
    for (const QString &fixture : std::as_const(fixtures)) {
        const bool isFolder = QFileInfo(fixture).isDir();
        const Result<FakeBox *> box = isFolder ? network.addBox(fixture) : network.addFixtureBox(fixture);
        if (!box.ok()) {
            std::fprintf(stderr, "parlovo-fakebox: %s\n", qPrintable(box.error().localizedDescription()));
            return 1;
        }
    }
    if (const VoidResult started = network.startNetworkServices(); !started.ok()) {
        std::fprintf(stderr, "parlovo-fakebox: %s\n", qPrintable(started.error().localizedDescription()));
        return 1;
    }

    FakeBoxCups::Started cups;
    if (parser.isSet(cupsOption)) {
        const QString folder = parser.isSet(envFileOption) ? QFileInfo(parser.value(envFileOption)).absolutePath()
                                                           : parser.value(cupsOption);
        const Result<QStringList> boxEnvironment = network.applicationEnvironment(folder);
        Result<FakeBoxCups::Started> started =
            boxEnvironment.ok() ? FakeBoxCups::start(parser.value(cupsOption), *boxEnvironment)
                                : Result<FakeBoxCups::Started>(boxEnvironment.error());
        if (!started.ok()) {
            std::fprintf(stderr, "parlovo-fakebox: %s\n", qPrintable(started.error().localizedDescription()));
            return 1;
        }
        cups = std::move(*started);
        std::printf("private cupsd: %s\n", qPrintable(cups.environmentEntry));
    }
    if (parser.isSet(envFileOption)) {
        const QStringList more = cups.cups ? QStringList{cups.environmentEntry} : QStringList();
        if (const VoidResult written = network.writeApplicationEnvironment(parser.value(envFileOption), more); !written.ok()) {
            std::fprintf(stderr, "parlovo-fakebox: %s\n", qPrintable(written.error().localizedDescription()));
            return 1;
        }
    }
    std::printf("%s\n\nClient environment:\n%s\n", qPrintable(network.describe().join(QLatin1Char('\n'))),
                qPrintable(network.clientEnvironment().join(QLatin1Char('\n'))));
    std::fflush(stdout);

    QuitOnSignals::install();

    const int status = app.exec();
    if (cups.cups)
        cups.cups->stop();
    network.stop();
    return status;
}
