// Every scene builds offscreen and gives a picture, so scripts/screenshots keeps working.
#include "Platform/AddressBook/AddressBook.h"
#include "tests/screenshots/ScreenshotRunner.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/VCardFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ScreenshotSceneTest : public ::testing::TestWithParam<QString>
{
protected:
    // The cards are copied before the shared address book is pointed at the folder. A failed copy
    // is a fatal assertion, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(VCardFixtures::copyInto(cards.path()));
        AddressBook::shared()->setFolder(cards.path());
    }

    // Declared before the card folder, so it is set up first and torn down last.
    TemporaryEnvironment environment;
    QTemporaryDir cards;
};

TEST_P(ScreenshotSceneTest, GivesAPicture)
{
    const QList<ScreenshotScene> scenes = allScenes();
    const auto scene = std::find_if(scenes.begin(), scenes.end(), [](const ScreenshotScene &s) { return s.name == GetParam(); });
    // Checked before the iterator is dereferenced below.
    ASSERT_NE(scene, scenes.end());
    const Result<QImage> picture = ScreenshotRunner::grab(*scene);
    ASSERT_TRUE(picture.ok()) << qPrintable(picture.error().localizedDescription());
    EXPECT_GT(picture->width(), 100);
    EXPECT_GT(picture->height(), 40);
}

QStringList sceneNames()
{
    QStringList names;
    for (const ScreenshotScene &scene : allScenes())
        names.append(scene.name);
    return names;
}

// The names are collected while gtest registers its tests, before any SetUp, so allScenes() must
// not depend on the fixture.
INSTANTIATE_TEST_SUITE_P(Scenes, ScreenshotSceneTest, ::testing::ValuesIn(sceneNames()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             // gtest allows no hyphens in test names. Scene names that differ only
                             // in "-" and "_" would collide.
                             return QString(info.param).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

} // namespace
