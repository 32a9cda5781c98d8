#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <optional>

// Points the user's XDG folders and PARLOVO_ROOT at a fresh temporary folder
// for the life of the object, and puts the old values back afterwards.
// UserDefaults::standard() opens the settings of the folder in force.
class TemporaryEnvironment
{
public:
    TemporaryEnvironment();
    ~TemporaryEnvironment();

    QString path() const { return m_folder.path(); }
    QString root() const { return m_folder.path() + QStringLiteral("/root"); }

    // Sets a variable until the object goes away.
    void set(const char *name, const QByteArray &value);

private:
    QTemporaryDir m_folder;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};
