#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPageLoader.h"

#include <memory>

class QVXWebPageSnapshot;

// The classic phone-book page through the off-screen page loader: the page is
// loaded with its scripts run, and its entry table read from the settled page.
// What the application gives QVXFritzBoxPhoneBook::setPageLoaderFactory.
class QVXFritzBoxWebPhoneBookPageLoader final : public QVXFritzBoxPhoneBookPageLoader
{
public:
    QVXFritzBoxWebPhoneBookPageLoader();
    // A load in progress ends without its completion.
    ~QVXFritzBoxWebPhoneBookPageLoader() override;

    bool loadPage(const URLRequest &request, Completion completion) override;

    // The format mark and the entry table as the page showed them.
    static QVXFritzBoxPhoneBookPage pageOf(const QVXWebPageSnapshot &snapshot);

private:
    class Receiver;
    std::shared_ptr<Receiver> m_receiver;
};
