#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"

// The box's password of a scene, in memory; storage passwords are none.
class ScenePasswords final : public QVXFritzBoxPasswordStore
{
public:
    explicit ScenePasswords(QString boxPassword) : m_boxPassword(std::move(boxPassword)) {}

    // Installs a store with that password for the process.
    static void install(const QString &boxPassword)
    {
        QVXFritzBoxPasswordStore::install(std::make_shared<ScenePasswords>(boxPassword));
    }

    Result<QString> password(Item item, const QString &) override
    {
        return item == Item::BoxPassword ? m_boxPassword : QString();
    }
    VoidResult setPassword(Item, const QString &, const QString &) override { return {}; }

private:
    QString m_boxPassword;
};
