#pragma once

#include <QString>

#include <optional>

// A number handed over as a URL: tel: (RFC 3966), callto: and dialWithFritz:
// (the suite's own, read as tel:), schemes compared without regard to case.
struct QVXDialURLRequest
{
    QString number;
    // ";x-immediate": dial at once instead of only showing the number.
    bool immediate = false;
};

namespace QVXDialURL {

// The number a URL names. Nothing for another scheme, or for a URL that yields
// no number; the reason is logged, as are the parameters it ignores.
std::optional<QVXDialURLRequest> parse(const QString &url);

std::optional<QVXDialURLRequest> parseTelURL(const QString &url);
std::optional<QVXDialURLRequest> parseCalltoURL(const QString &url);

} // namespace QVXDialURL
