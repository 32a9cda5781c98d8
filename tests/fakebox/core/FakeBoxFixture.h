#pragma once

#include "Platform/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The state of one simulated box: a folder of plain files with a box.json that
// describes the box (see tests/fakebox/README.md). A box.json with "extends"
// starts from that fixture: its own keys win (objects are merged key by key),
// and a file it lacks is taken from the fixture it extends.
class FakeBoxFixture
{
public:
    static Result<FakeBoxFixture> load(const QString &folder);

    // The fixture's own folder.
    const QString &folder() const { return m_folder; }
    const QJsonObject &description() const { return m_description; }
    QString string(const QString &key, const QString &fallback = {}) const;
    int integer(const QString &key, int fallback = 0) const;
    bool flag(const QString &key, bool fallback = false) const;

    // The path of `relative` below `subfolder` of the fixture (its own when it has
    // it, else the one of the fixture it extends); empty when it would leave it.
    QString pathOf(const QString &relative, const QString &subfolder = {}) const;
    std::optional<QByteArray> read(const QString &relative, const QString &subfolder = {}) const;

private:
    static Result<FakeBoxFixture> load(const QString &folder, int depth);
    QString pathIn(const QString &folder, const QString &relative, const QString &subfolder) const;

    QString m_folder;
    // The fixture's own folder, then those it extends.
    QStringList m_folders;
    QJsonObject m_description;
};

// The folder of the fixture sets that ship with the tests.
QString fakeBoxFixturesFolder();
