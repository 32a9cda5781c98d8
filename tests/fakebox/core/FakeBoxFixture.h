#pragma once

#include "Platform/Result.h"

#include <QJsonObject>
#include <QString>

// The state of one simulated box: a folder of plain files with a box.json that
// describes the box (see tests/fakebox/README.md).
class FakeBoxFixture
{
public:
    static Result<FakeBoxFixture> load(const QString &folder);

    const QString &folder() const { return m_folder; }
    const QJsonObject &description() const { return m_description; }
    QString string(const QString &key, const QString &fallback = {}) const;
    int integer(const QString &key, int fallback = 0) const;
    bool flag(const QString &key, bool fallback = false) const;

    // The path of `relative` below `subfolder` of the fixture; empty when it would leave it.
    QString pathOf(const QString &relative, const QString &subfolder = {}) const;
    std::optional<QByteArray> read(const QString &relative, const QString &subfolder = {}) const;

private:
    QString m_folder;
    QJsonObject m_description;
};

// The folder of the fixture sets that ship with the tests.
QString fakeBoxFixturesFolder();
