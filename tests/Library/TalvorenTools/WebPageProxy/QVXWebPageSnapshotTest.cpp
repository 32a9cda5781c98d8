/*
 * Checks how QVXWebPageSnapshot turns the JSON answer describing a page into elements that can be
 * looked up by id, without a web engine or a network. A complete answer is read field by field, a
 * list of damaged answers has to be refused, and a snapshot filled through addElement has to
 * follow the same rule for repeated ids. Lookups tell absent from empty, which callers rely on: a
 * missing element or value gives a null pointer or nullopt, a present but empty value an empty
 * string.
 */
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageSnapshot.h"

#include <gtest/gtest.h>

namespace {

TEST(QVXWebPageSnapshotTest, ReadsElementsAsThePageShowedThem)
{
    // In a raw string the \t stays a backslash and a letter, so it is the JSON parser that turns
    // it into the tab expected further down.
    const QByteArray json = R"({"ok": true, "source": "<html></html>", "elements": [
        {"id": "uiPostPstn", "tag": "INPUT", "attributes": {"type": "hidden", "value": "1"}, "text": "", "value": "1"},
        {"id": "uiPostEmpty", "tag": "INPUT", "attributes": {"value": ""}, "text": "", "value": ""},
        {"id": "uiViewAnalog", "tag": "INPUT", "attributes": {"type": "checkbox"}, "text": "", "checked": true},
        {"id": "uiPostPstn", "tag": "P", "attributes": {}, "text": "a later element with the same id"},
        {"id": "uiViewRow0", "tag": "TR", "attributes": {}, "text": "1\t0301",
         "cells": [{"className": "c1", "text": "1", "rowSpan": 1, "firstChildId": ""},
                   {"className": "c2", "text": "0301", "rowSpan": 3, "firstChildId": "uiEntry5"}]},
        {"id": "tList", "tag": "TABLE", "attributes": {}, "text": "",
         "rows": [[{"className": "c1", "text": "Nr", "rowSpan": 1, "firstChildId": ""}], []]}
    ]})";
    const Result<QVXWebPageSnapshot> read = QVXWebPageSnapshot::fromJson(json);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().toString());
    const QVXWebPageSnapshot &page = *read;

    // Six elements are listed but five are kept, because uiPostPstn occurs twice.
    EXPECT_EQ(page.elementCount(), 5);
    EXPECT_EQ(page.pageSource(), QStringLiteral("<html></html>"));
    ASSERT_NE(page.elementWithId(QStringLiteral("uiPostPstn")), nullptr);
    // The tag tells the two apart: INPUT is the first one, the later P must not replace it.
    EXPECT_EQ(page.elementWithId(QStringLiteral("uiPostPstn"))->tagName, QStringLiteral("INPUT"));
    EXPECT_EQ(page.elementWithId(QStringLiteral("uiPostPstn"))->attribute(QStringLiteral("type")), QStringLiteral("hidden"));
    EXPECT_EQ(page.elementWithId(QStringLiteral("uiPostPstn"))->attribute(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(page.valueForElementId(QStringLiteral("uiPostPstn")), QStringLiteral("1"));
    EXPECT_EQ(page.valueForElementId(QStringLiteral("uiPostEmpty")), QString());
    // The same empty field seen two ways: valueForElementId gives an empty string, while this call
    // treats empty like absent. The checkbox below has no value entry at all and gives nullopt in
    // both senses.
    EXPECT_EQ(page.nonEmptyValueForElementId(QStringLiteral("uiPostEmpty")), std::nullopt);
    EXPECT_EQ(page.valueForElementId(QStringLiteral("uiViewAnalog")), std::nullopt);
    EXPECT_EQ(page.elementWithId(QStringLiteral("uiViewAnalog"))->checked, true);
    EXPECT_EQ(page.elementWithId(QStringLiteral("uiPostPstn"))->checked, std::nullopt);
    EXPECT_EQ(page.elementWithId(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(page.textForElementId(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(page.textForElementId(QStringLiteral("uiViewRow0")), QStringLiteral("1\t0301"));

    const QList<QVXWebPageCell> cells = page.elementWithId(QStringLiteral("uiViewRow0"))->cells;
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.at(1), (QVXWebPageCell{QStringLiteral("c2"), QStringLiteral("0301"), 3, QStringLiteral("uiEntry5")}));
    const QList<QList<QVXWebPageCell>> rows = page.elementWithId(QStringLiteral("tList"))->rows;
    // The second row has no cells but is still kept, so row indexes go on matching the table in
    // the page.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).size(), 1);
    EXPECT_TRUE(rows.at(1).isEmpty());
}

TEST(QVXWebPageSnapshotTest, RefusesAnswersOfAnotherShape)
{
    // The entries go from text that is no JSON, through a wrong outer shape, to a single wrong
    // field deep inside an element. One bad element or cell is enough to refuse the whole answer;
    // nothing is skipped or read in part.
    const QList<QByteArray> answers = {
        "",
        "not json",
        "[1, 2]",
        R"({"ok": false, "error": "TypeError: x is undefined"})",
        R"({"ok": true, "elements": []})",
        R"({"ok": true, "source": "", "elements": {}})",
        R"({"ok": true, "source": "", "elements": [7]})",
        R"({"ok": true, "source": "", "elements": [{"id": "", "tag": "P", "attributes": {}, "text": ""}]})",
        R"({"ok": true, "source": "", "elements": [{"id": "a", "tag": "P", "attributes": {"x": 1}, "text": ""}]})",
        R"({"ok": true, "source": "", "elements": [{"id": "a", "tag": "P", "attributes": {}, "text": "", "value": 5}]})",
        R"({"ok": true, "source": "", "elements": [{"id": "a", "tag": "P", "attributes": {}, "text": "", "checked": "yes"}]})",
        R"({"ok": true, "source": "", "elements": [{"id": "a", "tag": "TR", "attributes": {}, "text": "", "cells": [{"className": "c1"}]}]})",
        R"({"ok": true, "source": "", "elements": [{"id": "a", "tag": "TABLE", "attributes": {}, "text": "", "rows": [7]}]})",
    };
    for (const QByteArray &answer : answers) {
        const Result<QVXWebPageSnapshot> read = QVXWebPageSnapshot::fromJson(answer);
        // Fatal, so that error() is not asked of a result that succeeded. The message prints the
        // answer concerned.
        ASSERT_FALSE(read.ok()) << answer.constData();
        // The same code is expected for all of them, including the well-formed answer in which the
        // page itself reports an error.
        EXPECT_TRUE(read.error().is(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput));
    }
}

TEST(QVXWebPageSnapshotTest, PagesMadeByHandKeepTheFirstElementOfAnId)
{
    QVXWebPageSnapshot page;
    // The values follow the order of the element's fields. The fifth one is the value that the
    // lookup at the end returns.
    page.addElement({QStringLiteral("uiPostName0"), QStringLiteral("INPUT"), {}, {}, QStringLiteral("Anrufbeantworter"), {}, {}, {}});
    page.addElement({QStringLiteral("uiPostName0"), QStringLiteral("INPUT"), {}, {}, QStringLiteral("second"), {}, {}, {}});
    page.addElement({QString(), QStringLiteral("INPUT"), {}, {}, QStringLiteral("no id"), {}, {}, {}});
    // Three calls leave one element: the second repeats an id and the third has none, so neither
    // could be found by a lookup.
    EXPECT_EQ(page.elementCount(), 1);
    EXPECT_EQ(page.nonEmptyValueForElementId(QStringLiteral("uiPostName0")), QStringLiteral("Anrufbeantworter"));
}

} // namespace
