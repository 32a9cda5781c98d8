#pragma once

#include "tests/fakebox/web/PhoneBookStore.h"
#include "tests/fakebox/web/WebcmCommand.h"

#include <memory>

// The classic phone book in webcm: the page "fonbuch" (the entry table
// "tList", one row per number, the entry's cells spanning its rows, its
// position in the ids of its buttons) and the commands that write
// ("telcfg:settings/Phonebook/Entry<n>/..." or ".../HotDialEntry<n>/...") and
// delete ("telcfg:command/Phonebook/Entry<n>=delete" or
// "telcfg:command/HotDialEntry<n>=delete") the entry at a position. A command
// the box would not carry out is answered with status 500 and changes nothing.
class PhoneBookWebcm final : public WebcmCommand
{
public:
    explicit PhoneBookWebcm(std::shared_ptr<PhoneBookStore> store);

    std::optional<HttpResponse> carryOut(const WebcmForm &form, const WebcmInterface &webcm,
                                         WebcmRequest::Outcome &outcome) override;
    std::optional<QString> page(const QString &pageName, const QString &language) const override;

private:
    std::shared_ptr<PhoneBookStore> m_store;
};
