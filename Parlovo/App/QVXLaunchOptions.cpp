#include "Parlovo/App/QVXLaunchRequest.h"

#include <QCommandLineParser>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("parlovo Suite: the telephone of a FRITZ!Box on the desktop."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(QStringLiteral("dial-panel"), QStringLiteral("Open the dial panel.")));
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
    if (parser.isSet(QStringLiteral("help")))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, QString());
    QVXLaunchRequest request;
    request.urls = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("dial-panel")))
        request.actions.append({QVXDialPanelAction, {}});
    return request;
}

QString usage()
{
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

} // namespace QVXLaunchOptions
