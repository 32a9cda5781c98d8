#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"
#include "tests/fakebox/http/HttpServer.h"

#include <QHostAddress>
#include <QJsonObject>

#include <atomic>
#include <chrono>

// A stand-in for the public telephone directories, for the whole network on
// its address and the HTTP port: the XML directory service (German numbers)
// at "/index.php/?qs=<national number>&po=r" and an Austrian directory page at
// "/at/reverse?area=<area code>&number=<subscriber>", both answering from
// tests/fixtures/directory/directory.json. Strict: any other request is 400.
class DirectoryService final : public FakeBoxNetworkService
{
public:
    enum class Mode {
        Normal,
        ServerError,   // 500 with a page
        Malformed,     // 200 with a body that is not the service's answer
        Refused,       // the XML service says rc="ERR"
    };

    DirectoryService();
    ~DirectoryService() override;

    QString name() const override { return QStringLiteral("directory"); }
    VoidResult start(FakeBoxNetwork &network) override;
    void stop() override;
    QString describe() const override;

    // The XML service's address and the page template, as the client is given them.
    QString xmlServiceUrl() const;
    QString austrianPageTemplate() const;
    // Points NetworkTargets' directory entries "XML" and "AT" at this stub.
    void applyToNetworkTargets() const;

    void setMode(Mode mode) { m_mode = mode; }
    // Every answer is held back this long (a slow directory).
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    QList<HttpRequest> receivedRequests() const;

private:
    std::optional<HttpResponse> answer(const HttpRequest &request) const;
    HttpResponse xmlAnswer(const HttpRequest &request) const;
    HttpResponse pageAnswer(const HttpRequest &request) const;

    ServiceThread m_thread;
    HttpServer *m_server = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    QJsonObject m_entries;
    std::atomic<Mode> m_mode{Mode::Normal};
    std::atomic<std::chrono::milliseconds> m_delay{std::chrono::milliseconds(0)};
};
