#pragma once

#include "Platform/Subscription.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Observers called synchronously on the thread that notifies, safe from any
// thread. An observer may be removed at any time, also from inside a callback:
// once its Subscription is cancelled it is not called again, and cancelling
// waits for calls of it still running on other threads (not for the calling
// thread's own), so an observer's owner may go away right after cancelling.
// Never cancel from a thread that the running callback waits for.
template <typename Event>
class ObserverList
{
public:
    using Callback = std::function<void(const Event &)>;

    ObserverList() : m_shared(std::make_shared<Shared>()) {}
    ObserverList(const ObserverList &) = delete;
    ObserverList &operator=(const ObserverList &) = delete;

    Subscription add(Callback callback)
    {
        auto entry = std::make_shared<Entry>();
        entry->callback = std::move(callback);
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->entries.push_back(entry);
        }
        std::weak_ptr<Shared> weakShared = m_shared;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakShared, weakEntry] {
            const std::shared_ptr<Entry> entry = weakEntry.lock();
            if (!entry)
                return;
            if (auto shared = weakShared.lock()) {
                std::lock_guard lock(shared->mutex);
                std::erase(shared->entries, entry);
            }
            entry->retire();
        });
    }

    // Calls every observer registered now, in the order they were added.
    void notify(const Event &event) const
    {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(m_shared->mutex);
            snapshot = m_shared->entries;
        }
        for (const auto &entry : snapshot)
            entry->call(event);
    }

    bool isEmpty() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->entries.empty();
    }

private:
    struct Entry
    {
        Callback callback;
        std::mutex mutex;
        std::condition_variable finished;
        bool retired = false;
        std::vector<std::thread::id> running;

        void call(const Event &event)
        {
            const auto self = std::this_thread::get_id();
            {
                std::lock_guard lock(mutex);
                if (retired)
                    return;
                running.push_back(self);
            }
            callback(event);
            {
                std::lock_guard lock(mutex);
                running.erase(std::find(running.begin(), running.end(), self));
            }
            finished.notify_all();
        }

        void retire()
        {
            const auto self = std::this_thread::get_id();
            std::unique_lock lock(mutex);
            retired = true;
            finished.wait(lock, [&] {
                return std::all_of(running.begin(), running.end(), [&](auto id) { return id == self; });
            });
            // Drop what the callback holds now, unless it is the one cancelling itself.
            if (running.empty())
                callback = nullptr;
        }
    };

    struct Shared
    {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::shared_ptr<Shared> m_shared;
};
