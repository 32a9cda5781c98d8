#pragma once

#include "Platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// An action of the application, as the desktop entry's actions and the command line name them.
struct QVXApplicationAction
{
    QString name;
    QVariantList parameters;

    bool operator==(const QVXApplicationAction &other) const = default;
};

// Opens the dial panel.
inline const QString QVXDialPanelAction = QStringLiteral("dial-panel");
// The user's selection into the dial panel, or dialled at once (the desktop entry's Services).
inline const QString QVXDialSelectionAction = QStringLiteral("dial-selection");
inline const QString QVXDialSelectionNowAction = QStringLiteral("dial-selection-now");
// A text given with the action (one string parameter) into the dial panel, or dialled at once.
inline const QString QVXDialTextAction = QStringLiteral("dial");
inline const QString QVXDialTextNowAction = QStringLiteral("dial-now");
// Switches the box's call monitor and remote CAPI on with its service codes, then detects it again.
inline const QString QVXEnableCapiSupportAction = QStringLiteral("enable-capi-support");

// What one start of the program asks for: URLs to open (tel:, callto:,
// dialWithFritz:) and actions. The running instance gets it over D-Bus.
struct QVXLaunchRequest
{
    QStringList urls;
    QList<QVXApplicationAction> actions;

    bool isEmpty() const { return urls.isEmpty() && actions.isEmpty(); }
};

namespace QVXLaunchOptions {

// The program's command line: URLs as arguments, --dial-panel, --dial TEXT,
// --dial-now TEXT, --dial-selection and --dial-selection-now. Fails on an
// unknown option, with the text to show.
Result<QVXLaunchRequest> parse(const QStringList &arguments);
QString usage();

} // namespace QVXLaunchOptions
