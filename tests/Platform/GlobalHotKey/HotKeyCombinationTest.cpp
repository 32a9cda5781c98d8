// The stored form of hot keys, and what happens outside an X11 session.
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/Log.h"

#include <QGuiApplication>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Builds the stored dictionary from plain numbers, so a test can feed in forms that were not made
// from a QKeyCombination.
QVariantMap stored(qint64 key, qint64 modifiers)
{
    return {{HotKeyCombination::KeyCodeKey, key}, {HotKeyCombination::ModifiersKey, modifiers}};
}

const QKeyCombination ctrlMetaT(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_T);

TEST(HotKeyCombination, StoredFormRoundTripsThroughTheKeyRecorder)
{
    const QVariantMap form = HotKeyCombination::toPropertyList(ctrlMetaT);
    EXPECT_EQ(form, stored(Qt::Key_T, qint64(Qt::ControlModifier | Qt::MetaModifier)));
    EXPECT_EQ(HotKeyCombination::fromPropertyList(form), ctrlMetaT);

    const QKeySequence sequence = HotKeyCombination::toKeySequence(ctrlMetaT);
    // Two key sequences are equal whatever order their modifiers were written in. text() below is
    // compared as a string, so there the order counts: Meta comes before Ctrl.
    EXPECT_EQ(sequence, QKeySequence(QStringLiteral("Ctrl+Meta+T")));
    EXPECT_EQ(HotKeyCombination::fromKeySequence(sequence), ctrlMetaT);
    EXPECT_EQ(HotKeyCombination::text(ctrlMetaT), QStringLiteral("Meta+Ctrl+T"));

    const QKeyCombination function(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F9);
    EXPECT_EQ(HotKeyCombination::fromPropertyList(HotKeyCombination::toPropertyList(function)), function);
}

TEST(HotKeyCombination, WhatIsNoHotKeyIsNotRead)
{
    struct Case
    {
        const char *what;
        QVariant value;
    };
    // Qt's modifier flags begin at 0x02000000. So 4352 (0x1100) and 0x1234 set none of them, and
    // Key_T (84) combined with ShiftModifier is a key number with a modifier mixed in. Such a form
    // is refused whole instead of being read with the odd bits dropped.
    const QList<Case> cases{
        {"the Mac's key code and modifier mask", stored(17, 4352)},
        {"no key", stored(0, qint64(Qt::ControlModifier))},
        {"a modifier alone", stored(Qt::Key_Control, qint64(Qt::ControlModifier))},
        {"the keypad flag", stored(Qt::Key_5, qint64(Qt::ControlModifier | Qt::KeypadModifier))},
        {"modifier bits in the key", stored(qint64(Qt::Key_T) | qint64(Qt::ShiftModifier), 0)},
        {"bits below the modifiers", stored(Qt::Key_T, 0x1234)},
        {"a negative key", stored(-84, 0)},
        {"text instead of numbers", QVariantMap{{"keyCode", "T"}, {"modifiers", "ctrl"}}},
        {"a missing key", QVariantMap{{"modifiers", 0}}},
        {"no dictionary", QVariant(QStringLiteral("Ctrl+Meta+T"))},
        {"nothing", QVariant()},
    };
    for (const Case &each : cases)
        EXPECT_FALSE(HotKeyCombination::fromPropertyList(each.value).has_value()) << each.what;

    // A QKeySequence may hold several combinations pressed one after another, or none. A hot key
    // is exactly one, so both ends are refused.
    EXPECT_FALSE(HotKeyCombination::fromKeySequence(QKeySequence(QStringLiteral("Ctrl+K, Ctrl+D"))).has_value());
    EXPECT_FALSE(HotKeyCombination::fromKeySequence(QKeySequence()).has_value());
}

TEST(GlobalHotKey, OutsideX11NothingIsGrabbedAndThatIsSaidOnce)
{
    // On the xcb platform the registration below could succeed, so the test is meaningless there
    // and stops.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    GlobalHotKey::install(nullptr);
    // Opened before the registry is fetched, so a line written at that moment would be counted as
    // well as one written while registering.
    Log::Capture log;
    const std::shared_ptr<GlobalHotKey> registry = GlobalHotKey::shared();
    // Two attempts tell the error from the log line: the error has to come back to the caller both
    // times, the line may appear once.
    for (int i = 0; i < 2; ++i) {
        const VoidResult registered = registry->registerHotKey(QStringLiteral("de.talvoren.parlovo.Call"), ctrlMetaT, [] {});
        ASSERT_FALSE(registered.ok());
        EXPECT_TRUE(registered.error().is(QVXGlobalHotKeyErrorDomain, QVXGlobalHotKeyErrorUnsupported));
    }
    EXPECT_FALSE(registry->isRegistered(QStringLiteral("de.talvoren.parlovo.Call")));
    int said = 0;
    // contains() adds 0 or 1, so lines are counted, not mentions within a line.
    for (const QString &line : log.lines())
        said += line.contains(QLatin1String("X11"));
    EXPECT_EQ(said, 1);
    GlobalHotKey::install(nullptr);
}

} // namespace
