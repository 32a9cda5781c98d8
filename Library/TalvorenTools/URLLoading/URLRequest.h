#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

using HTTPHeaderFields = QList<QPair<QByteArray, QByteArray>>;

enum class URLAuthenticationScheme { Basic, Digest, Any };

// What answers an HTTP authentication challenge. Nothing is sent before the
// server asks; then the credential answers with the scheme allowed and offered
// (Digest before Basic; a challenge of neither fails with -1012). It is offered
// up to `offers` times; the challenge after the last offer is refused and the
// request fails with -1012 (user cancelled authentication).
struct URLCredential
{
    QString user;
    QString password;
    URLAuthenticationScheme scheme = URLAuthenticationScheme::Any;
    int offers = 2;
};

// One HTTP request: what to send and how long to wait for it.
struct URLRequest
{
    static constexpr qint64 defaultMaximumBodySize = 32 * 1024 * 1024;

    URLRequest() = default;
    explicit URLRequest(QUrl url, std::chrono::seconds timeout = std::chrono::seconds(60))
        : url(std::move(url))
        , timeout(timeout)
    {
    }

    QUrl url;
    QByteArray method = "GET";
    HTTPHeaderFields headerFields;
    QByteArray body;
    // The request ends when the peer sends nothing for this long (also while it
    // is still thinking about the answer).
    std::chrono::seconds timeout{60};
    // Establishing the connection may take this long, at most `timeout`.
    std::chrono::seconds connectTimeout{15};
    // A larger answer fails with -1103 instead of filling memory.
    qint64 maximumBodySize = defaultMaximumBodySize;
    bool followRedirects = true;
    std::optional<URLCredential> credential;

    // Replaces every field of that name (any case) with one of this value.
    void setHeader(const QByteArray &name, const QByteArray &value);
    // The first field of that name (any case), or an empty value.
    QByteArray header(const QByteArray &name) const;
};
