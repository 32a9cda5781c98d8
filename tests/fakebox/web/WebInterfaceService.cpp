/*
 * Builds the parts of the box's web server from the fixture and runs the server on a thread of its
 * own. start() creates webcm and the commands it carries out, then has the thread create the
 * HttpServer and add the handlers. The handlers and the accessors use the same shared objects, so
 * a test sees the state that requests change. An error while the parts are built is returned
 * before the thread starts.
 */
#include "tests/fakebox/web/WebInterfaceService.h"

#include "tests/fakebox/core/FakeBox.h"
#include "tests/fakebox/storage/StorageService.h"
#include "tests/fakebox/web/CannedAnswers.h"
#include "tests/fakebox/web/FirmwareCfg.h"
#include "tests/fakebox/web/PhoneBookWebcm.h"
#include "tests/fakebox/web/StaticPages.h"

WebInterfaceService::WebInterfaceService() : m_thread(QStringLiteral("fakebox web interface")) {}

VoidResult WebInterfaceService::start(FakeBox &box)
{
    m_address = box.address();
    m_port = box.port(NetworkTargets::Port::Http);
    const FakeBoxFixture fixture = box.fixture();
    const Result<HttpHandler> cannedAnswers = cannedAnswersHandler(fixture);
    if (!cannedAnswers.ok())
        return cannedAnswers.error();
    Result<std::shared_ptr<WebcmInterface>> webcm = WebcmInterface::create(fixture);
    if (!webcm.ok())
        return webcm.error();
    m_webcm = *webcm;
    Result<std::shared_ptr<ClickToDial>> clickToDial = ClickToDial::create(fixture, box.runFolder());
    if (!clickToDial.ok())
        return clickToDial.error();
    m_clickToDial = *clickToDial;
    // Webcm asks its commands in the order they were added and stops at the first that answers, so
    // click-to-dial comes before the calls list and the phone book.
    m_webcm->addCommand(m_clickToDial);
    Result<std::shared_ptr<CallsListFile>> callsListFile = CallsListFile::create(fixture);
    if (!callsListFile.ok())
        return callsListFile.error();
    m_callsListFile = *callsListFile;
    m_webcm->addCommand(m_callsListFile);
    Result<std::shared_ptr<PhoneBookStore>> phoneBooks = PhoneBookStore::load(fixture);
    if (!phoneBooks.ok())
        return phoneBooks.error();
    m_phoneBooks = *phoneBooks;
    m_webcm->addCommand(std::make_shared<PhoneBookWebcm>(m_phoneBooks));
    m_luaPage = std::make_shared<LuaPage>(fixture, m_webcm, StorageService::servedFolderFor(box.runFolder()));
    // The locals are captured by copy because the handlers keep using them after start() has
    // returned.
    return m_thread.start([this, fixture, cannedAnswers](QObject *context) -> VoidResult {
        m_server = new HttpServer(context);
        // Canned answers are registered ahead of the built-in programs, and the fixture's static
        // pages come last.
        m_server->addHandler(*cannedAnswers);
        m_server->addHandler(m_webcm->handler());
        m_server->addHandler(m_luaPage->handler());
        m_server->addHandler(firmwareCfgHandler(m_phoneBooks, m_webcm));
        m_server->addHandler(staticPagesHandler(fixture));
        return m_server->listenOn(m_address, m_port);
    });
}

void WebInterfaceService::stop()
{
    // A held command would keep the service thread from ending for its 30 s.
    if (m_webcm)
        m_webcm->releaseHeldCommand();
    m_thread.stop();
    // The record of requests goes with the server, so receivedRequests() is empty from here on.
    // Webcm and its commands stay and can still be read.
    m_server = nullptr;
}

QString WebInterfaceService::describe() const
{
    return QStringLiteral("web interface on http://%1:%2/").arg(m_address.toString()).arg(m_port);
}

QList<HttpRequest> WebInterfaceService::receivedRequests() const
{
    return m_server ? m_server->receivedRequests() : QList<HttpRequest>();
}
