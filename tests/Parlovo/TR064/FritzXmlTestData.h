#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// The documents the box's XML tests read: this folder's data and the simulated boxes' fixtures.
namespace FritzXmlTestData {

inline QByteArray read(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

inline QByteArray testData(const char *name)
{
    return read(QStringLiteral(TR064_TEST_DATA "/") + QLatin1String(name));
}

// A file of a box fixture, by its path in the fixture folder.
inline QByteArray boxFile(const char *box, const char *path)
{
    return read(QStringLiteral(PARLOVO_BOX_FIXTURES "/%1/%2").arg(QLatin1String(box), QLatin1String(path)));
}

} // namespace FritzXmlTestData
