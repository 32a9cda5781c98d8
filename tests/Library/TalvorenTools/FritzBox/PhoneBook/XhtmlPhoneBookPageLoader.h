#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPageLoader.h"

#include <QList>

#include <atomic>
#include <memory>

// Stands in for the off-screen page loader in tests: fetches the page over
// HTTP and reads its markup as XHTML, which the simulated box writes. The
// completion arrives on the main thread after loadPage has returned.
class XhtmlPhoneBookPageLoader final : public QVXFritzBoxPhoneBookPageLoader
{
public:
    ~XhtmlPhoneBookPageLoader() override;

    bool loadPage(const URLRequest &request, Completion completion) override;

    static Result<QVXFritzBoxPhoneBookPage> snapshotOf(const QString &xhtml);
    // The page of `request` as it is now.
    static Result<QVXFritzBoxPhoneBookPage> fetch(const URLRequest &request);
    // Loads started by every loader of this kind.
    static int loadsStarted();

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// Loaders whose loads the test can hold back: a held load reads the page when
// it starts and completes only when released, so that other work can go on
// in between. Main thread.
class PageLoadHold : public std::enable_shared_from_this<PageLoadHold>
{
public:
    QVXFritzBoxPhoneBookPageLoaderFactory factory();
    // The next `loads` loads started are held.
    void holdNext(int loads = 1);
    // Loads started and not yet released.
    int waiting() const { return int(m_held.size()); }
    // Completes the loads held, in the order they started.
    void release();

private:
    friend class HeldPhoneBookPageLoader;
    struct Held
    {
        std::shared_ptr<std::atomic<bool>> alive;
        QVXFritzBoxPhoneBookPageLoader::Completion completion;
        Result<QVXFritzBoxPhoneBookPage> page;
    };
    int m_toHold = 0;
    QList<Held> m_held;
};

// A loader that fails every load, as a page whose load broke off.
class FailingPhoneBookPageLoader final : public QVXFritzBoxPhoneBookPageLoader
{
public:
    bool loadPage(const URLRequest &request, Completion completion) override;
};
