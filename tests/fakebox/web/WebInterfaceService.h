#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"
#include "tests/fakebox/http/HttpServer.h"

#include <QHostAddress>

// The box's web interface on the HTTP port: the fixture's pages for now; the
// session page, webcm and firmwarecfg add their handlers here.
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

private:
    ServiceThread m_thread;
    HttpServer *m_server = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
};
