#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"

// The box's and its storage's passwords of a scene, in memory.
class ScenePasswords final : public QVXFritzBoxPasswordStore
{
public:
    ScenePasswords(QString boxPassword, QString storagePassword)
        : m_boxPassword(std::move(boxPassword))
        , m_storagePassword(std::move(storagePassword))
    {
    }

    // Installs a store with those passwords for the process.
    static void install(const QString &boxPassword, const QString &storagePassword = QString())
    {
        QVXFritzBoxPasswordStore::install(std::make_shared<ScenePasswords>(boxPassword, storagePassword));
    }

    Result<QString> password(Item item, const QString &) override
    {
        return item == Item::BoxPassword ? m_boxPassword : m_storagePassword;
    }
    VoidResult setPassword(Item, const QString &, const QString &) override { return {}; }

private:
    QString m_boxPassword;
    QString m_storagePassword;
};
