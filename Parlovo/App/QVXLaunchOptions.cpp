/*
 * Turns the command line into a QVXLaunchRequest and produces the matching usage text. parse and
 * usage each fill a fresh parser through describe, so an option added there is known to both, but
 * parse must also turn it into an action.
 */
#include "Parlovo/App/QVXLaunchRequest.h"

#include <QCommandLineParser>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("parlovo Suite: the telephone of a FRITZ!Box on the desktop."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(QStringLiteral("dial-panel"), QStringLiteral("Open the dial panel.")));
    parser.addOption(QCommandLineOption(QVXDialTextAction, QStringLiteral("Put the number into the dial panel."),
                                        QStringLiteral("text")));
    parser.addOption(QCommandLineOption(QVXDialTextNowAction, QStringLiteral("Dial the number at once."), QStringLiteral("text")));
    parser.addOption(QCommandLineOption(QVXDialSelectionAction, QStringLiteral("Put the selected text into the dial panel.")));
    parser.addOption(QCommandLineOption(QVXDialSelectionNowAction, QStringLiteral("Dial the selected text at once.")));
    parser.addPositionalArgument(QStringLiteral("urls"), QStringLiteral("Numbers to dial as tel:, callto: or dialWithFritz: URLs."),
                                 QStringLiteral("[url...]"));
}

} // namespace

namespace QVXLaunchOptions {

Result<QVXLaunchRequest> parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    if (!parser.parse(arguments))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, parser.errorText());
    // Help is returned as an error with an empty text, while a command line that cannot be parsed
    // carries the parser's message.
    if (parser.isSet(QStringLiteral("help")))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, QString());
    QVXLaunchRequest request;
    request.urls = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("dial-panel")))
        request.actions.append({QVXDialPanelAction, {}});
    // Actions are grouped by option, not kept in the order typed: "--dial-now 1 --dial 2 --dial 3"
    // gives dial 2, dial 3, dial-now 1. Each repeated value becomes an action of its own, whereas
    // a repeated selection option below counts once.
    for (const QString &action : {QVXDialTextAction, QVXDialTextNowAction}) {
        for (const QString &text : parser.values(action))
            request.actions.append({action, {text}});
    }
    for (const QString &action : {QVXDialSelectionAction, QVXDialSelectionNowAction}) {
        if (parser.isSet(action))
            request.actions.append({action, {}});
    }
    return request;
}

QString usage()
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

} // namespace QVXLaunchOptions
