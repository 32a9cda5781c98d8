#pragma once

#include "tests/fakebox/http/HttpServer.h"

#include <atomic>
#include <memory>

class FakeBoxFixture;
class WebcmInterface;

// The box's lua page that serves recordings: GET /lua/photo.lua with a session
// id ("sid") webcm handed out. A missing or unknown session gets 403. "file=x",
// what the suite asks to learn whether the box serves recordings this way,
// gets 200 while box.json's web.luaRecordings is true and 404 otherwise;
// anything else is 404.
class LuaPage
{
public:
    LuaPage(const FakeBoxFixture &fixture, std::shared_ptr<WebcmInterface> webcm);

    HttpHandler handler();

    // Controls: whether the box serves recordings through the page.
    void setServesRecordings(bool serves) { m_servesRecordings = serves; }
    bool servesRecordings() const { return m_servesRecordings; }

private:
    std::shared_ptr<WebcmInterface> m_webcm;
    std::atomic<bool> m_servesRecordings{false};
};
