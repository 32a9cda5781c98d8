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

// What one start of the program asks for: URLs to open (tel:, callto:,
// dialWithFritz:) and actions. The running instance gets it over D-Bus.
struct QVXLaunchRequest
{
    QStringList urls;
    QList<QVXApplicationAction> actions;

    bool isEmpty() const { return urls.isEmpty() && actions.isEmpty(); }
};

namespace QVXLaunchOptions {

// The program's command line: URLs as arguments, and --dial-panel. Fails on an
// unknown option, with the text to show.
Result<QVXLaunchRequest> parse(const QStringList &arguments);
QString usage();

} // namespace QVXLaunchOptions
