#pragma once

#include "tests/fakebox/http/HttpServer.h"
#include "tests/fakebox/web/WebcmInterface.h"

#include <optional>

class WebcmForm;

// A command webcm carries out beyond storing settings and rendering pages
// (click-to-dial, the calls-list file, the phone book). Webcm hands it every admitted command
// after the command's settings were stored.
class WebcmCommand
{
public:
    virtual ~WebcmCommand() = default;

    // An answer ends the command (with `outcome` set); nothing lets webcm go on as usual.
    virtual std::optional<HttpResponse> carryOut(const WebcmForm &form, const WebcmInterface &webcm,
                                                 WebcmRequest::Outcome &outcome) = 0;
    // A menu page the command renders itself ("{{sid}}" and "{{language}}" are filled in
    // afterwards); nothing leaves it to the fixture.
    virtual std::optional<QString> page(const QString &pageName, const QString &language) const
    {
        Q_UNUSED(pageName);
        Q_UNUSED(language);
        return std::nullopt;
    }
};
