/*
 * Checks which port tr064PortOfBox picks from a list of device addresses when the box is known by
 * address, by name or by main name.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeDecision.h"

#include <gtest/gtest.h>

namespace {

// Replaces a real name lookup; just one address has another main name.
QString mainName(const QString &host)
{
    return host == QLatin1String("127.0.0.20") ? QStringLiteral("fritz.box") : host;
}

// The fritz.box device comes second, so simply taking the first would fail.
const QList<QUrl> devices{QUrl(QStringLiteral("http://127.0.0.30:49000/tr64desc.xml")),
                          QUrl(QStringLiteral("http://127.0.0.20:49443/tr64desc.xml"))};

TEST(TypeDecisionTest, TheBoxByAddressNameOrMainName)
{
    using QVXFritzBoxTypeDecision::tr064PortOfBox;
    EXPECT_EQ(tr064PortOfBox(devices, "127.0.0.20", "fritz.box", mainName), 49443);
    // The configured name matches the device's address through its main name.
    EXPECT_EQ(tr064PortOfBox(devices, "Fritz.Box", "Fritz.Box", mainName), 49443);
    EXPECT_EQ(tr064PortOfBox(devices, "box.example", "127.0.0.30", mainName), 49000);
    EXPECT_FALSE(tr064PortOfBox(devices, "127.0.0.40", "127.0.0.40", mainName).has_value());
    EXPECT_FALSE(tr064PortOfBox({}, "fritz.box", "fritz.box", mainName).has_value());
}

} // namespace
