#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPageLoader.h"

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
    // Loads started by every loader of this kind.
    static int loadsStarted();

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// A loader that fails every load, as a page whose load broke off.
class FailingPhoneBookPageLoader final : public QVXFritzBoxPhoneBookPageLoader
{
public:
    bool loadPage(const URLRequest &request, Completion completion) override;
};
