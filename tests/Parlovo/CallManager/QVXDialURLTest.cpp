// The URLs numbers come in as: tel:, callto: and dialWithFritz:.
#include "Parlovo/CallManager/QVXDialURL.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    QString url;
    std::optional<QString> number; // nothing: the URL yields no number
    bool immediate = false;
    QString logged = {};           // a fragment of a log line
};

// Parses one URL and compares presence, number and immediate flag. The expected flag defaults to
// false, so a case that leaves it out still checks that the URL does not dial at once.
void expectCase(const Case &each)
{
    SCOPED_TRACE(each.url.toStdString());
    // The capture has to exist before the parse, or the log lines would be missed.
    Log::Capture log;
    const std::optional<QVXDialURLRequest> request = QVXDialURL::parse(each.url);
    // A failed ASSERT leaves this helper but not the calling loop, so the remaining cases still
    // run. It also guards the comparison below, which dereferences the expected number.
    ASSERT_EQ(request.has_value(), each.number.has_value());
    if (request) {
        EXPECT_EQ(request->number.toStdString(), each.number->toStdString());
        EXPECT_EQ(request->immediate, each.immediate);
    }
    if (!each.logged.isEmpty()) {
        EXPECT_TRUE(log.contains(each.logged)) << qPrintable(log.lines().join(u'\n'));
    }
}

TEST(QVXDialURL, TelURLs)
{
    // A context that starts with a plus is put before a local number: 123 with +49-30 becomes
    // +49-30-123. A number with its own plus keeps it and the context has no effect. Percent
    // escapes are decoded as UTF-8, so %23 becomes #, and bytes that are not UTF-8 yield no
    // number.
    const QList<Case> cases{
        {"tel:+49-30-123;x-immediate", "+49-30-123", true},
        {"TEL:+49-30-123;x-immediate", "+49-30-123", true},
        {"tel:123;phone-context=+49-30", "+49-30-123"},
        {"tel:+4930123;phone-context=+1-555", "+4930123"},
        {"tel:123;phone-context=example.com", std::nullopt, false,
         "tel URL: domain name context not supported: tel:123;phone-context=example.com"},
        {"tel:1;a=b=c", "1", false, "tel URL: invalid parameter ignored: a=b=c"},
        {"tel:0301234;ext=12", "0301234", false, "tel URL: extension ignored: ext=12"},
        {"tel:0301234;isub=1234", "0301234", false, "tel URL: ISDN subaddress ignored: isub=1234"},
        {"tel:0301234;foo=bar;X-Immediate", "0301234", true, "tel URL: unknown parameter ignored: foo=bar"},
        {"tel:*21*0301234%23;x-immediate", "*21*0301234#", true},
        {"tel:%2396*4*;x-immediate", "#96*4*", true},
        {"tel:+49%20(0)30%20123", "+49 (0)30 123"},
        {"tel:M%C3%BCller", "Müller"},
        {"tel:%FF%FE", std::nullopt, false, "tel URL ignored: not UTF-8"},
        {"tel:;x-immediate", std::nullopt},
        {"tel:", std::nullopt},
    };
    for (const Case &each : cases)
        expectCase(each);
}

TEST(QVXDialURL, DialWithFritzIsReadAsTel)
{
    const QList<Case> cases{
        {"dialWithFritz:030123;x-immediate", "030123", true},
        {"dialwithfritz:030-123-45", "030-123-45"},
        {"DIALWITHFRITZ:030123;phone-context=example.com", std::nullopt},
    };
    for (const Case &each : cases)
        expectCase(each);
}

TEST(QVXDialURL, CalltoURLsNeverDialAtOnce)
{
    // The part after a plus is a parameter: type=phone is accepted, another type or a type without
    // a value rejects the URL, and an unknown name is logged and dropped. With a leading plus the
    // text is kept whole, as the +4930123 case shows.
    const QList<Case> cases{
        {"callto://030123+type=phone", "030123"},
        {"callto:030123", "030123"},
        {"Callto:030123+type=fax", std::nullopt, false, "callto URL ignored: bogus type parameter: Callto:030123+type=fax"},
        {"callto:030123+type", std::nullopt, false, "bogus type parameter"},
        {"callto:030123+video", "030123", false, "callto URL: parameter ignored: video"},
        {"callto:+4930123+type=phone", "+4930123+type=phone"},
        {"callto://", std::nullopt},
    };
    for (const Case &each : cases)
        expectCase(each);
}

TEST(QVXDialURL, OtherSchemesAreNotNumbers)
{
    // The last entry has no scheme at all: a bare number is not a URL and has to come in another
    // way.
    for (const QString url : {"http://fritz.box/", "sip:0301234@example.com", "telnet:fritz.box", "0301234"})
        EXPECT_FALSE(QVXDialURL::parse(url).has_value()) << qPrintable(url);
}

} // namespace
