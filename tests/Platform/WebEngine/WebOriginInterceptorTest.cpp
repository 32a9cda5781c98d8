#include "Platform/WebEngine/WebOriginInterceptor.h"

#include <gtest/gtest.h>

namespace {

TEST(WebOriginInterceptorTest, OnlyTheOwnOriginAndTheEnginesOwnLoadsPass)
{
    WebOriginInterceptor interceptor;
    EXPECT_FALSE(interceptor.isAllowed(QUrl(QStringLiteral("http://127.0.0.2:8080/"))));

    interceptor.setAllowedOrigin(QHostAddress(QStringLiteral("127.0.0.2")), 8080);
    const QList<QPair<const char *, bool>> cases = {
        {"http://127.0.0.2:8080/cgi-bin/webcm?getpage=x", true},
        {"http://127.0.0.2:8080/html/js/fritzbox.js", true},
        {"data:text/html,<p>x</p>", true},
        {"about:blank", true},
        {"http://127.0.0.2/", false},           // the default port is another port
        {"http://127.0.0.2:8081/", false},
        {"http://127.0.0.3:8080/", false},
        {"http://fritz.box:8080/", false},      // a name the engine would resolve itself
        {"https://127.0.0.2:8080/", false},
        {"ws://127.0.0.2:8080/socket", false},
        {"ftp://127.0.0.2:8080/", false},
        {"file:///etc/hostname", false},
        {"http://user:secret@127.0.0.2:8080/", false},
        {"blob:http://127.0.0.2:8080/0a1b", false},
    };
    for (const auto &[url, allowed] : cases)
        EXPECT_EQ(interceptor.isAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;

    // IPv6 literals compare as addresses.
    interceptor.setAllowedOrigin(QHostAddress(QStringLiteral("::1")), 80);
    EXPECT_TRUE(interceptor.isAllowed(QUrl(QStringLiteral("http://[0:0::1]/"))));
    EXPECT_FALSE(interceptor.isAllowed(QUrl(QStringLiteral("http://[::2]/"))));
}

TEST(WebOriginInterceptorTest, SchemesOfTheSuitesOwnPassOnlyOnceAllowed)
{
    WebOriginInterceptor interceptor;
    const QUrl page(QStringLiteral("parlovo-page:/page-1.html"));
    EXPECT_FALSE(interceptor.isAllowed(page));
    interceptor.allowScheme(QByteArrayLiteral("parlovo-page"));
    EXPECT_TRUE(interceptor.isAllowed(page));
    EXPECT_FALSE(interceptor.isAllowed(QUrl(QStringLiteral("parlovo-other:/page-1.html"))));
    EXPECT_FALSE(interceptor.isAllowed(QUrl(QStringLiteral("http://127.0.0.2:8080/")))) << "still no origin";
}

} // namespace
