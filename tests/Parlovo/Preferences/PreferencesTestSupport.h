#pragma once

#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"
#include "tests/Parlovo/Preferences/StandInPreferencesApplication.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/WidgetTesting.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A hot-key registry that takes what the test allows.
class StandInHotKeys final : public GlobalHotKey
{
public:
    VoidResult registerHotKey(const QString &name, QKeyCombination, std::function<void()>) override
    {
        // A refused name is not inserted, so isRegistered() stays false for it unless it was
        // registered earlier.
        if (refuse)
            return QVXError(QVXGlobalHotKeyErrorDomain, QVXGlobalHotKeyErrorTaken, QStringLiteral("taken"));
        registered.insert(name);
        return {};
    }
    void unregisterHotKey(const QString &name) override { registered.remove(name); }
    bool isRegistered(const QString &name) const override { return registered.contains(name); }

    QSet<QString> registered;
    bool refuse = false;
};

// Settings, system folders and the desktop of the test's own, English texts.
class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Localized::setLanguage(QStringLiteral("en"));
        DesktopServices::install(m_desktop);
        GlobalHotKey::install(m_hotKeys);
    }

    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalHotKey::install(nullptr);
        DesktopServices::install(nullptr);
        Localized::setLanguage(QString());
    }

    UserDefaults &settings() const { return *UserDefaults::standard(); }

    // First member, so it is destroyed last, after the application and the services.
    TemporaryEnvironment m_environment;
    StandInPreferencesApplication m_application;
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<StandInHotKeys> m_hotKeys = std::make_shared<StandInHotKeys>();
};
