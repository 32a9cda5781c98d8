#pragma once

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/http/HttpServer.h"

#include <atomic>
#include <memory>
#include <optional>

class WebcmInterface;

// The box's lua page that serves recordings: GET /lua/photo.lua with a session
// id ("sid") webcm handed out. A missing or unknown session gets 403. "file=x",
// what the suite asks to learn whether the box serves recordings this way,
// gets 200 while box.json's web.luaRecordings is true and 404 otherwise.
// "myabfile=/var/media/ftp/<volume>/<machines' folder>/rec/<name>" answers the
// fixture's recordings/<name>.wav as audio/wav while the box serves recordings.
// The query is read strictly (webcm's rules, UTF-8, exactly these two fields);
// anything else is 404.
class LuaPage
{
public:
    // `storageRoot` is the served copy of the storage, whose answering
    // machines' folder the recordings must be in.
    LuaPage(const FakeBoxFixture &fixture, std::shared_ptr<WebcmInterface> webcm, QString storageRoot);

    HttpHandler handler();

    // Controls: whether the box serves recordings through the page.
    void setServesRecordings(bool serves) { m_servesRecordings = serves; }
    bool servesRecordings() const { return m_servesRecordings; }
    // While set, a recording is answered with the login page and status 200, as
    // a box does that has dropped the session.
    void setAnswersLoginPage(bool answers) { m_answersLoginPage = answers; }

private:
    // The recording's name when the path names one in the machines' folder of the storage.
    std::optional<QString> recordingNamed(const QString &path) const;

    const FakeBoxFixture m_fixture;
    const QString m_storageRoot;
    std::shared_ptr<WebcmInterface> m_webcm;
    std::atomic<bool> m_servesRecordings{false};
    std::atomic<bool> m_answersLoginPage{false};
};
