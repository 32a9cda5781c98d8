#pragma once

#include "tests/fakebox/core/FakeBoxNetwork.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// What a scene has while it is built and grabbed: its simulated boxes, running
// in-process on loopback, and what it keeps alive until the grab is done.
class SceneContext
{
public:
    explicit SceneContext(FakeBoxNetwork &network) : m_network(network) {}
    ~SceneContext();

    FakeBoxNetwork &network() const { return m_network; }
    // The running box of that fixture; nullptr when the scene did not name it.
    FakeBox *box(const QString &fixture) const;

    // Kept until the scene has been grabbed, then released in reverse order.
    template <typename T>
    T *keep(std::shared_ptr<T> object)
    {
        m_kept.push_back(object);
        return object.get();
    }
    // A window of the picture; the grab takes every visible one of them.
    void show(QWidget *window) { m_windows.append(window); }
    QList<QPointer<QWidget>> windows() const { return m_windows; }

    // True once the scene is settled (animations done, reports shown); by default at once.
    std::function<bool()> settled = [] { return true; };

private:
    FakeBoxNetwork &m_network;
    std::vector<std::shared_ptr<void>> m_kept;
    QList<QPointer<QWidget>> m_windows;
};

struct ScreenshotScene
{
    QString name;
    QStringList boxes; // fixtures of tests/fixtures/boxes it starts
    std::function<void(SceneContext &)> build;
};

// Each user-interface module's scenes, one file each.
void addUIScenes(QList<ScreenshotScene> &scenes);
void addPeoplePickerScenes(QList<ScreenshotScene> &scenes);
void addCallWindowScenes(QList<ScreenshotScene> &scenes);
void addDialPanelScenes(QList<ScreenshotScene> &scenes);
void addListScenes(QList<ScreenshotScene> &scenes);
void addPreferencesScenes(QList<ScreenshotScene> &scenes);
void addMainWindowScenes(QList<ScreenshotScene> &scenes);
void addFaxLogScenes(QList<ScreenshotScene> &scenes);
void addPhoneBookScenes(QList<ScreenshotScene> &scenes);

QList<ScreenshotScene> allScenes();
