#include "Parlovo/Scripting/CallScriptSyntax.h"

#include <QFile>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <mutex>
#include <optional>

namespace {

// The host document names only fixed files of its own folder: the script's
// copy always goes there under this name.
const QString ScriptFileName = QStringLiteral("script.js");
const QByteArray HostDocument = QByteArrayLiteral("import ParlovoScriptCheck 1.0\n"
                                                  "import \"script.js\" as Script\n"
                                                  "Root {}\n");

void registerRootType()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The check writes nothing of the user's script into a cache folder.
        if (qEnvironmentVariableIsEmpty("QML_DISABLE_DISK_CACHE"))
            qputenv("QML_DISABLE_DISK_CACHE", "1");
        qmlRegisterType<QObject>("ParlovoScriptCheck", 1, 0, "Root");
    });
}

// Compiles the text as a script file; the component is never created, so its
// imports are compiled and nothing of them runs.
CallScriptSyntax::Check compileAsScriptFile(const QString &text)
{
    registerRootType();
    QTemporaryDir folder;
    QFile copy(folder.filePath(ScriptFileName));
    if (!folder.isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(text.toUtf8()) < 0 || !copy.flush())
        return {};
    copy.close();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(HostDocument, QUrl::fromLocalFile(folder.filePath(QStringLiteral("check.qml"))));
    const QList<QQmlError> errors = component.errors();
    const QString scriptPath = QUrl::fromLocalFile(copy.fileName()).path();
    for (const QQmlError &error : errors) {
        // The compiler names the script's faults by its file (at times as "file:file:…").
        if (error.url().toString().endsWith(scriptPath))
            return {false, error.description(), std::max(error.line(), 0)};
    }
    // A fault of the host document alone: nothing is known to be sound.
    if (!errors.isEmpty())
        return {false, errors.first().description(), 0};
    return {};
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// QML's directives would make the compiler load other files and modules; they
// are no JavaScript, so a script that has them is refused before that. The
// compiler takes a dot as the first token for one, after any blanks, comments
// (a first line "#!" too) and line breaks of the language; no script starts so
// but a number with its point.
std::optional<int> directiveLine(const QString &text)
{
    const qsizetype size = text.size();
    int line = 1;
    // CR LF is one break.
    const auto passBreak = [&](qsizetype at) {
        if (!(text[at] == u'\r' && at + 1 < size && text[at + 1] == u'\n'))
            ++line;
    };
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        if (isLineBreak(c)) {
            passBreak(i++);
        } else if (c.isSpace() || c == QChar(0xfeff)) {
            ++i;
        } else if (i + 1 < size && ((c == u'/' && text[i + 1] == u'/') || (c == u'#' && text[i + 1] == u'!'))) {
            while (i < size && !isLineBreak(text[i]))
                ++i;
        } else if (c == u'/' && i + 1 < size && text[i + 1] == u'*') {
            for (i += 2; i < size && !(text[i] == u'*' && i + 1 < size && text[i + 1] == u'/'); ++i) {
                if (isLineBreak(text[i]))
                    passBreak(i);
            }
            i += 2;
        } else {
            break;
        }
    }
    if (i >= size || text[i] != u'.')
        return std::nullopt;
    if (i + 1 < size && text[i + 1] >= u'0' && text[i + 1] <= u'9')
        return std::nullopt;
    return line;
}

} // namespace

namespace CallScriptSyntax {

Check check(const QString &text)
{
    QJSEngine engine;
    return check(engine, text);
}

Check check(QJSEngine &engine, const QString &text)
{
    const QJSValue function = engine.globalObject().property(QStringLiteral("Function")).callAsConstructor({text});
    if (const std::optional<int> line = directiveLine(text))
        return {false, QStringLiteral("QML directives are no JavaScript"), *line};
    const Check compiled = compileAsScriptFile(text);
    if (function.isError() && compiled.ok)
        return {false, function.property(QStringLiteral("message")).toString(), 0};
    return compiled;
}

} // namespace CallScriptSyntax
