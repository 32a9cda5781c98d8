/*
 * Exercises the in-process notification center: who hears a post, on which thread, and what
 * happens when observers change or cancel during delivery. Each test but the last builds its own
 * center, keeps the Subscription that addObserver returns in a local, and lets the observers
 * record into locals captured by reference. Those locals are plain where one thread does all the
 * writing, and atomic where threads meet. The last test looks only at the shared default center.
 */
#include "Platform/NotificationCenter.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

const QString Found = QStringLiteral("QVXFritzBoxFirmwareFound");
const QString Other = QStringLiteral("QVXFirstRunInstallerDidFinishNotification");

} // namespace

TEST(NotificationCenter, MatchesByNameAndBySenderOrAnySender)
{
    NotificationCenter center;
    // Only the addresses matter, as sender identities. Both hold 0, so a match by value instead of
    // by pointer would show up as an extra "box".
    const int box = 0, probeBox = 0;
    QStringList heard;
    Subscription any = center.addObserver(Found, nullptr, [&](const Notification &n) {
        heard.append(QStringLiteral("any:") + n.userInfo.value("boxHTTPHostName").toString());
    });
    Subscription fromBox = center.addObserver(Found, &box, [&](const Notification &) { heard.append("box"); });

    center.post(Found, &box, {{"boxHTTPHostName", "fritz.box"}});
    center.post(Found, &probeBox, {{"boxHTTPHostName", "192.0.2.1"}});
    center.post(Found, nullptr, {});
    center.post(Other, &box, {});
    // One post calls its observers in the order they were added, so "any" comes before "box". The
    // post without a sender reaches only the any-sender observer, and its missing key reads as an
    // empty string, which gives "any:".
    EXPECT_EQ(heard, QStringList({"any:fritz.box", "box", "any:192.0.2.1", "any:"}));
}

TEST(NotificationCenter, DeliversOnThePostingThreadBeforePostReturns)
{
    NotificationCenter center;
    std::optional<std::thread::id> deliveredOn;
    Subscription observing = center.addObserver(Found, nullptr, [&](const Notification &) {
        deliveredOn = std::this_thread::get_id();
    });
    std::thread poster([&] {
        center.post(Found);
        // Checked on the posting thread right after post(): a delivery queued for later or for
        // another thread would leave the optional empty or holding another id.
        EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    });
    poster.join();
    ASSERT_TRUE(deliveredOn.has_value());
}

TEST(NotificationCenter, ObserversMayBeAddedAndRemovedWhileANotificationIsDelivered)
{
    NotificationCenter center;
    QStringList heard;
    // Declared before the first observer because its lambda captures them by reference and uses
    // them during delivery.
    Subscription second;
    Subscription added;
    Subscription self;
    Subscription first = center.addObserver(Found, nullptr, [&](const Notification &) {
        heard.append("first");
        second.cancel(); // a later observer removed during delivery is not called
        if (!added.isActive())
            added = center.addObserver(Found, nullptr, [&](const Notification &) { heard.append("added"); });
    });
    second = center.addObserver(Found, nullptr, [&](const Notification &) { heard.append("second"); });
    self = center.addObserver(Found, nullptr, [&](const Notification &) {
        heard.append("self");
        self.cancel(); // removing itself from inside its own call
    });

    center.post(Found);
    // "added" is missing here: an observer registered during a delivery is first called by the
    // next post, which is what the second half checks.
    EXPECT_EQ(heard, QStringList({"first", "self"}));
    heard.clear();
    center.post(Found);
    EXPECT_EQ(heard, QStringList({"first", "added"}));
}

TEST(NotificationCenter, CancellingWaitsForACallRunningOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> entered{false}, release{false}, finished{false};
    Subscription observing = center.addObserver(Found, nullptr, [&](const Notification &) {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    });
    std::thread poster([&] { center.post(Found); });
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<bool> finishedWhenCancelReturned{false};
    std::thread canceller([&] {
        observing.cancel();
        finishedWhenCancelReturned = finished.load();
    });
    // Gives the canceller time to get into cancel() while the observer still spins. Only then does
    // the flag read after cancel() show that it waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
    canceller.join();
    poster.join();
    EXPECT_TRUE(finishedWhenCancelReturned);

    center.post(Found); // no longer observed: would spin forever otherwise
}

TEST(NotificationCenter, PostsFromManyThreadsAllArrive)
{
    NotificationCenter center;
    std::atomic<int> count{0};
    Subscription observing = center.addObserver(Found, nullptr, [&](const Notification &) { ++count; });
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                center.post(Found);
        });
    // Observers come and go meanwhile.
    for (int i = 0; i < 200; ++i) {
        // Subscribes and drops the observer again in each pass, so the observer list changes while
        // the eight threads post.
        Subscription transient = center.addObserver(Found, nullptr, [](const Notification &) {});
    }
    for (auto &poster : posters)
        poster.join();
    // 8 threads times 1000 posts: one delivery lost to a concurrent change of the list would make
    // the count fall short.
    EXPECT_EQ(count.load(), 8000);
}

TEST(NotificationCenter, DefaultCenterIsOneForTheProcess)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
