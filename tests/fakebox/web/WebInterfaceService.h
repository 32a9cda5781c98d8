#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"
#include "tests/fakebox/http/HttpServer.h"
#include "tests/fakebox/web/CallsListFile.h"
#include "tests/fakebox/web/ClickToDial.h"
#include "tests/fakebox/web/LuaPage.h"
#include "tests/fakebox/web/PhoneBookStore.h"
#include "tests/fakebox/web/WebcmInterface.h"

#include <QHostAddress>

// The box's web interface on the HTTP port: /cgi-bin/webcm with the session
// page and logins (WebcmInterface), canned answers and the fixture's pages.
class WebInterfaceService final : public FakeBoxService
{
public:
    WebInterfaceService();

    QString name() const override { return QStringLiteral("web interface"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

    // Requests the box has received, in order.
    QList<HttpRequest> receivedRequests() const;
    // The webcm program, for test controls and its record of commands.
    WebcmInterface *webcm() const { return m_webcm.get(); }
    // What click-to-dial was asked to do.
    ClickToDial *clickToDial() const { return m_clickToDial.get(); }
    CallsListFile *callsListFile() const { return m_callsListFile.get(); }
    // The box's phone books, for test controls and what arrived for them.
    PhoneBookStore *phoneBooks() const { return m_phoneBooks.get(); }
    // The lua page that serves recordings.
    LuaPage *luaPage() const { return m_luaPage.get(); }

private:
    ServiceThread m_thread;
    HttpServer *m_server = nullptr;
    std::shared_ptr<WebcmInterface> m_webcm;
    std::shared_ptr<ClickToDial> m_clickToDial;
    std::shared_ptr<CallsListFile> m_callsListFile;
    std::shared_ptr<PhoneBookStore> m_phoneBooks;
    std::shared_ptr<LuaPage> m_luaPage;
    QHostAddress m_address;
    quint16 m_port = 0;
};
