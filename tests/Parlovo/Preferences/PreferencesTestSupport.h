#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Parlovo/Preferences/QVXPreferencesApplication.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/WidgetTesting.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The application as the preference pages see it, set by the test; it counts what
// the pages ask of it.
class StandInApplication final : public QVXPreferencesApplication
{
public:
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return box; }
    std::shared_ptr<QVXTelephoneNumbering> numbering() const override { return numberingRules; }
    QVXFritzMonitor *monitor() const override { return callMonitor.get(); }
    bool capiSupportDetected() const override { return capi; }
    bool authorizationAvailable() const override { return authorized; }
    void enableCapiSupport() override { ++switchOnRequests; }
    void toggleAuthorization() override { ++authorizationToggles; }

    void setAuthorized(bool held)
    {
        authorized = held;
        emit authorizationAvailableChanged(held);
    }
    void setCapi(bool detected)
    {
        capi = detected;
        emit capiSupportDetectedChanged(detected);
    }
    void replaceNumbering(std::shared_ptr<QVXTelephoneNumbering> rules)
    {
        numberingRules = std::move(rules);
        emit numberingChanged();
    }
    void setMonitor(std::unique_ptr<QVXFritzMonitor> monitor)
    {
        callMonitor = std::move(monitor);
        emit monitorChanged();
    }

    std::shared_ptr<QVXFritzBox> box;
    std::shared_ptr<QVXTelephoneNumbering> numberingRules;
    std::unique_ptr<QVXFritzMonitor> callMonitor;
    bool capi = false;
    bool authorized = false;
    int switchOnRequests = 0;
    int authorizationToggles = 0;
};

// A hot-key registry that takes what the test allows.
class StandInHotKeys final : public GlobalHotKey
{
public:
    VoidResult registerHotKey(const QString &name, QKeyCombination, std::function<void()>) override
    {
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

    TemporaryEnvironment m_environment;
    StandInApplication m_application;
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<StandInHotKeys> m_hotKeys = std::make_shared<StandInHotKeys>();
};
