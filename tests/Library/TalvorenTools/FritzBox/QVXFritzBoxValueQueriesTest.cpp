/*
 * Checks how the plain lines of a box answer become ports, handsets and telephone lines. An answer
 * is first split into values, one per line, and the query functions then read those values by
 * position, so names, flags and ids that belong together lie a fixed distance apart. A list that
 * is too short to hold its blocks gives no ports, which is why empty values at the end must
 * survive the split. The last test covers the lines that are added to those found.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxValueQueries.h"
#include "Platform/Localized.h"

#include <gtest/gtest.h>

namespace {

using namespace QVXFritzBoxValueQueries;

QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The answer as the box writes it: every value on a line of its own.
QString answer(const QStringList &values)
{
    // The last value gets its line break too, so a list of six values gives six breaks and
    // trailing empty values are not lost.
    QString text;
    for (const QString &value : values)
        text += value + u'\n';
    return text;
}

QString portField(const QVariant &port, const QString &key)
{
    // A missing key gives an empty string here, so the checks compare with texts that are not
    // empty.
    return port.toMap().value(key).toString();
}

TEST(ValueQueriesTest, ValuesKeepEmptyTrailingLines)
{
    // Five line breaks make five values: the last break ends a value and does not begin a sixth.
    EXPECT_EQ(values(QStringLiteral("a\n\nc\n\n\n")), lines({"a", "", "c", "", ""}));
    EXPECT_EQ(values(QStringLiteral("a\r\nb")), lines({"a", "b"}));
    // A single break is one empty value, while a text without anything in it holds no value.
    EXPECT_EQ(values(QStringLiteral("\n")), lines({""}));
    EXPECT_TRUE(values(QString()).isEmpty());
}

TEST(ValueQueriesTest, AnaloguePortsWithoutNameOrAsFaxAreLeftOut)
{
    // Three names come first, then three fax flags in the same order. The second port has no name
    // and the third has the flag 1, so the first is left.
    const QVariantList ports = analoguePorts(values(answer(lines({"Fon 1", "", "Fon 3", "0", "0", "1"}))));
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(portField(ports[0], QVXFritzBoxFonPortNameKey), QStringLiteral("Fon 1"));
    EXPECT_EQ(portField(ports[0], QVXFritzBoxDialFonPortKey), QStringLiteral("1"));
    EXPECT_EQ(portField(ports[0], QVXFritzBoxDeviceKey), QStringLiteral("0"));

    // An empty fax flag on the last port still leaves six values.
    const QVariantList trailing = analoguePorts(values(answer(lines({"Küche", "Flur", "", "0", "", ""}))));
    ASSERT_EQ(trailing.size(), 2);
    // The dial number is the position plus one: Flur is at index 1 and gets 2.
    EXPECT_EQ(portField(trailing[1], QVXFritzBoxDialFonPortKey), QStringLiteral("2"));

    // Five values are one short, so nothing is read, although the first name would be usable.
    EXPECT_TRUE(analoguePorts(lines({"Fon 1", "", "", "0", ""})).isEmpty());
}

TEST(ValueQueriesTest, IsdnDevicesThatAreNoFax)
{
    // Eight names are followed by eight kinds. The dial number is 51 plus the index, so the first
    // device gets 51 and the last, at index 7, gets 58.
    QStringList names = lines({"ISDN-Telefon", "ISDN-Fax", "", "", "", "", "", "Keller"});
    names.append(lines({"Fon", "Fax", "", "", "", "", "", "Fon"}));
    const QVariantList ports = isdnDevicePorts(names);
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(portField(ports[0], QVXFritzBoxDialFonPortKey), QStringLiteral("51"));
    EXPECT_EQ(portField(ports[0], QVXFritzBoxDeviceKey), QStringLiteral("4"));
    EXPECT_EQ(portField(ports[1], QVXFritzBoxDialFonPortKey), QStringLiteral("58"));
    // With 15 of the 16 values the last device has no kind, and the whole list is refused.
    EXPECT_TRUE(isdnDevicePorts(names.mid(0, 15)).isEmpty());
}

QStringList handsetAnswer(const QList<std::array<const char *, 4>> &handsets)
{
    // The box sends columns and not rows: ten ids, then ten names, ten types and ten internal
    // numbers.
    QStringList ids, names, types, interns;
    for (const auto &handset : handsets) {
        ids.append(QString::fromUtf8(handset[0]));
        names.append(QString::fromUtf8(handset[1]));
        types.append(QString::fromUtf8(handset[2]));
        interns.append(QString::fromUtf8(handset[3]));
    }
    // Unused slots are filled with empty values up to ten, which makes 40 lines in all.
    while (ids.size() < 10) {
        ids.append(QString());
        names.append(QString());
        types.append(QString());
        interns.append(QString());
    }
    return values(answer(ids + names + types + interns));
}

TEST(ValueQueriesTest, HandsetsWithUnusedSlotsBehind)
{
    // Slots 3-9 are unused: their empty values end the answer.
    const QVariantList ports = handsetPorts(handsetAnswer(
        {{"0", "Mobilteil 1", "1", "**610"}, {"1", "Mobilteil 2", "1", "**611"}, {"2", "Alt", "1", "6"}}));
    // Two handsets and one entry for all DECT devices make three; the handset with the number 6 is
    // not among them.
    ASSERT_EQ(ports.size(), 3);
    // The first character of the internal number is dropped, so **610 becomes *610.
    EXPECT_EQ(portField(ports[0], QVXFritzBoxDialFonPortKey), QStringLiteral("*610"));
    EXPECT_EQ(portField(ports[0], QVXFritzBoxDeviceKey), QStringLiteral("*610"));
    EXPECT_EQ(portField(ports[1], QVXFritzBoxFonPortNameKey), QStringLiteral("Mobilteil 2"));
    // The handset whose internal number is too short is left out, not cut.
    EXPECT_EQ(ports[2].toMap(), QVXFritzBoxRecords::allDectDevicesPort());
    EXPECT_EQ(portField(ports[2], QVXFritzBoxDialFonPortKey), QStringLiteral("50"));
    EXPECT_EQ(portField(ports[2], QVXFritzBoxDeviceKey), QStringLiteral("4"));
    EXPECT_EQ(portField(ports[2], QVXFritzBoxFonPortCallsListNameKey), Localized::string(QStringLiteral("ISDN Device")));
}

TEST(ValueQueriesTest, HandsetsNeedTheirOwnIdANameAndANumber)
{
    // Slot 0 carries the id 5 and slot 1 has no name, so neither counts. Without a usable handset
    // the entry for all devices is left out as well.
    EXPECT_TRUE(handsetPorts(handsetAnswer({{"5", "Falsche Id", "1", "**610"}, {"1", "", "1", "**611"}})).isEmpty());
    const QVariantList three = handsetPorts(handsetAnswer({{"0", "Drei", "1", "**6"}}));
    ASSERT_EQ(three.size(), 2);
    // Three characters are enough: **6 gives *6.
    EXPECT_EQ(portField(three[0], QVXFritzBoxDialFonPortKey), QStringLiteral("*6"));
    // 39 of the 40 values give no ports, even though the first handset is complete.
    EXPECT_TRUE(handsetPorts(handsetAnswer({{"0", "Mobilteil", "1", "**610"}}).mid(0, 39)).isEmpty());
}

TEST(ValueQueriesTest, FixedNetworkLine)
{
    // A second value that is present but empty still gives a result: the line is in use and its
    // number is not known.
    const std::optional<FixedNetwork> withoutNumber = fixedNetwork(values(QStringLiteral("1\n\n")));
    ASSERT_TRUE(withoutNumber.has_value());
    EXPECT_TRUE(withoutNumber->usePSTN);
    EXPECT_TRUE(withoutNumber->analogueNumber.isEmpty());
    const std::optional<FixedNetwork> analogue = fixedNetwork(values(QStringLiteral("1\n030123456\n")));
    ASSERT_TRUE(analogue.has_value());
    EXPECT_EQ(analogue->analogueNumber, QStringLiteral("030123456"));
    // The number may be missing altogether when the first value is 0; a result is still expected.
    EXPECT_FALSE(fixedNetwork(values(QStringLiteral("0\n")))->usePSTN);
}

TEST(ValueQueriesTest, IsdnAndSipLinesWithTheirPrefixes)
{
    QStringList msns(10);
    msns[0] = QStringLiteral("987654");
    msns[9] = QStringLiteral("987659");
    const QVariantList isdn = isdnLines(msns);
    ASSERT_EQ(isdn.size(), 2);
    EXPECT_EQ(portField(isdn[0], QVXFritzBoxFonMSNDialPrefixKey), QStringLiteral("*111#"));
    // The last digit of the prefix is the slot plus one, and ten is written as 0: slot 0 gives
    // *111#, slot 9 gives *110#. The id remains the slot number itself.
    EXPECT_EQ(portField(isdn[1], QVXFritzBoxFonMSNDialPrefixKey), QStringLiteral("*110#"));
    EXPECT_EQ(portField(isdn[1], QVXFritzBoxFonMSNIDKey), QStringLiteral("9"));
    EXPECT_EQ(portField(isdn[1], QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeISDN);

    // Ten ids, ten switches and ten names: account 1 is found at 1, 11 and 21.
    QStringList sip(30);
    sip[0] = QStringLiteral("0");
    sip[10] = QStringLiteral("1");
    sip[20] = QStringLiteral("Büro");
    sip[1] = QStringLiteral("1");
    sip[11] = QStringLiteral("0"); // switched off
    sip[21] = QStringLiteral("Privat");
    sip[2] = QStringLiteral("7"); // another account's id
    sip[12] = QStringLiteral("1");
    sip[22] = QStringLiteral("Fremd");
    const QVariantList sipLinesFound = sipLines(sip);
    // An account counts if it is switched on and its id equals its slot, which leaves the first
    // one.
    ASSERT_EQ(sipLinesFound.size(), 1);
    EXPECT_EQ(portField(sipLinesFound[0], QVXFritzBoxFonMSNValueKey), QStringLiteral("Büro"));
    EXPECT_EQ(portField(sipLinesFound[0], QVXFritzBoxFonMSNDialPrefixKey), QStringLiteral("*121#"));
}

TEST(ValueQueriesTest, SyntheticLinesGoInFrontOnce)
{
    // Without a real line there is nothing to choose from, so no synthetic ones are added.
    EXPECT_TRUE(QVXFritzBoxRecords::withSyntheticLines({}).isEmpty());
    const QVariantList lines = QVXFritzBoxRecords::withSyntheticLines({QVXFritzBoxRecords::analogueLine("030123456")});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(portField(lines[0], QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeDefault);
    EXPECT_EQ(portField(lines[1], QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeIncognito);
    EXPECT_EQ(portField(lines[1], QVXFritzBoxFonMSNIDKey), QStringLiteral("1"));
    EXPECT_EQ(portField(lines[2], QVXFritzBoxFonMSNDialPrefixKey), QStringLiteral("*11#"));
    // A second pass over a list that already begins with the synthetic lines returns it unchanged.
    EXPECT_EQ(QVXFritzBoxRecords::withSyntheticLines(lines), lines);
}

} // namespace
