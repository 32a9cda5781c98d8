// Call scripts checked for syntax without running any of them.
#include "Parlovo/Scripting/CallScriptSyntax.h"

#include <QFile>
#include <QJSEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(CallScriptSyntax, SoundScriptsPassAndFaultsComeWithTheirLine)
{
    const struct
    {
        const char *text;
        bool ok;
        int line;
    } cases[] = {
        {"function fritzBoxConnection(from, given) {\n  application.log(from);\n}\n", true, 0},
        {"const twice = (x) => x * 2;\nlet calls = 0;\nclass Counter { count() { return ++calls; } }\n", true, 0},
        {"", true, 0},
        {"var a = 1;\nvar b = ;\n", false, 2},
        {"\n\n  x y z\n", false, 3},
        {"function open() {\n", false, 2},
        {"let a;\nlet a;\n", false, 2},
        // The runner loads a script file: a body's return is no script.
        {"return 5;\n", false, 1},
        // QML's directives would load other files; they are no JavaScript.
        {"// comment\n.import \"other.js\" as Other\n", false, 2},
        // A number may start with its point.
        {".5 + 1;\n", true, 0},
    };
    for (const auto &each : cases) {
        const CallScriptSyntax::Check check = CallScriptSyntax::check(QString::fromUtf8(each.text));
        EXPECT_EQ(check.ok, each.ok) << each.text;
        EXPECT_EQ(check.line, each.line) << each.text << qPrintable(check.message);
        // A message is there exactly when the check fails, so a caller may go by either.
        EXPECT_EQ(check.message.isEmpty(), each.ok) << each.text;
    }
}

TEST(CallScriptSyntax, DirectivesAreRefusedWhereverTheCompilerWouldTakeThem)
{
    // A sound file to import, so that only the refusal fails the check.
    QTemporaryDir folder;
    // Without a real file behind the import, the check could fail because the file is missing, and
    // the refusal itself would go untested.
    ASSERT_TRUE(folder.isValid());
    QFile other(folder.filePath(QStringLiteral("other.js")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("var answer = 42;\n");
    other.close();
    // The directive takes a URL, so the path is turned into a file: URL first.
    const QString url = QUrl::fromLocalFile(other.fileName()).toString();
    const QString import = QStringLiteral(".import \"%1\" as Other").arg(url);
    const struct
    {
        QString text;
        int line;
    } cases[] = {
        {import + u'\n', 1},
        {QStringLiteral("// comment\n") + import + u'\n', 2},
        {QStringLiteral(". import \"%1\" as Other\n").arg(url), 1},
        {QStringLiteral("/* a comment */ ") + import + u'\n', 1},
        {QStringLiteral("// comment\r") + import + u'\r', 2},
        {QStringLiteral("// comment\r\n\r\n") + import + QStringLiteral("\r\n"), 3},
        {QStringLiteral("/* one\n two */\n  ") + import + u'\n', 3},
        {QStringLiteral("// comment") + QChar(0x2028) + import + u'\n', 2},
        {QChar(0xfeff) + QStringLiteral(".pragma library\n"), 1},
        {QStringLiteral("#!/usr/bin/env qml\n") + import + u'\n', 2},
    };
    for (const auto &each : cases) {
        const CallScriptSyntax::Check check = CallScriptSyntax::check(each.text);
        EXPECT_FALSE(check.ok) << qPrintable(each.text);
        EXPECT_EQ(check.line, each.line) << qPrintable(each.text) << qPrintable(check.message);
    }
}

TEST(CallScriptSyntax, NothingOfTheTextRunsNotEvenWhenItClosesTheFunctionAroundIt)
{
    // One engine serves all the texts, so a global set by any of them would still be there to be
    // found after its check.
    QJSEngine engine;
    // The first two close a function wrapped around them and would put their assignment outside
    // it. The last two are sound scripts that would set the global if they were run and not only
    // compiled.
    const QString texts[] = {
        QStringLiteral("}); globalThis.ran = true; (function(){"),
        QStringLiteral("} globalThis.ran = true; {"),
        QStringLiteral("globalThis.ran = true;"),
        QStringLiteral("(function () { globalThis.ran = true; })();"),
    };
    for (const QString &text : texts) {
        const CallScriptSyntax::Check check = CallScriptSyntax::check(engine, text);
        EXPECT_TRUE(engine.globalObject().property(QStringLiteral("ran")).isUndefined()) << qPrintable(text);
        // A fault in the text belongs in the returned check. Left pending in the engine, it would
        // hit whatever uses the engine next.
        EXPECT_FALSE(engine.hasError()) << qPrintable(text);
        Q_UNUSED(check);
    }
    // Taken by itself the first text starts with a brace that closes nothing, so it must be
    // refused although it would fit into a wrapper.
    EXPECT_FALSE(CallScriptSyntax::check(engine, texts[0]).ok);
    EXPECT_TRUE(CallScriptSyntax::check(engine, texts[2]).ok);
}

} // namespace
