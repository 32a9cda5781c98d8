/*
 * Builds a small XDG desktop out of files: a shell script that appends its first argument to a
 * record file, a desktop entry that runs it and a mimeapps.list that makes it the default. The
 * handled URLs are then read back from the record file. XDG_DATA_HOME and XDG_CONFIG_HOME must be
 * set before construction.
 */
#include "tests/support/SchemeHandlerDesktop.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>


using TestFiles::write;

SchemeHandlerDesktop::SchemeHandlerDesktop(TemporaryEnvironment &environment, const QString &scheme)
    : m_record(environment.path() + QStringLiteral("/handled-") + scheme)
{
    const QString none = environment.path() + QStringLiteral("/no-system-folders");
    QDir().mkpath(none);
    environment.set("XDG_DATA_DIRS", none.toUtf8());
    environment.set("XDG_CONFIG_DIRS", none.toUtf8());
    const QString handler = environment.path() + QStringLiteral("/record-") + scheme;
    write(handler, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(m_record).toUtf8(), 0755);
    const QString entry = QStringLiteral("record-%1.desktop").arg(scheme);
    // arg() fills in %1 and %2 but leaves %u, which the launcher replaces with the URL.
    write(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + entry,
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %u\nMimeType=x-scheme-handler/%2;\n")
              .arg(handler, scheme).toUtf8());
    write(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
          QStringLiteral("[Default Applications]\nx-scheme-handler/%1=%2\n").arg(scheme, entry).toUtf8());
}

QStringList SchemeHandlerDesktop::handled() const
{
    QFile record(m_record);
    // The script creates the record on its first run, so a missing file means nothing handled yet.
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool SchemeHandlerDesktop::waitForHandled(int count) const
{
    return QTest::qWaitFor([&] { return handled().size() >= count; }, 20000);
}
