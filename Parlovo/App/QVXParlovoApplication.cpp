/*
 * Turns a command line into either a running application or a request handed to the one already
 * running, then passes later requests on to the delegate. start() parses, makes the bus object,
 * claims the session and only then makes the delegate. Its own URLs and actions go through the
 * same open() and activateAction() that other callers use. The delegate pointer is the shared
 * state: it is null until start() has won the claim, so the request methods test it before use.
 */
#include "Parlovo/App/QVXParlovoApplication.h"

#include "Parlovo/App/QVXApplicationObject.h"
#include "Parlovo/App/QVXSingleInstance.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Log.h"
#include "Platform/QuitOnSignals.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");

// Answers a request that has a result to give while there is no delegate; activate() and open()
// return nothing, so they just do nothing then.
QVXError noDelegate()
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused, QStringLiteral("parlovo is still starting."));
}

} // namespace

QVXParlovoApplication::QVXParlovoApplication() : QVXParlovoApplication(QVXParlovo::Options{}) {}

QVXParlovoApplication::QVXParlovoApplication(QVXParlovo::Options options) : m_options(std::move(options)) {}

QVXParlovoApplication::~QVXParlovoApplication()
{
    // The bus object was made with this object as its three targets, so it goes before the
    // delegate those calls end in. After bad options it is still null, and deleting null does
    // nothing.
    delete m_busObject;
    m_delegate.reset();
}

std::optional<int> QVXParlovoApplication::start(const QStringList &arguments)
{
    QCoreApplication::setApplicationName(QStringLiteral("parlovo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARLOVO_VERSION));
    QGuiApplication::setDesktopFileName(ApplicationBus::applicationId());
    // Closing the last window never quits: Quit is in the status item's menu.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const Result<QVXLaunchRequest> request = QVXLaunchOptions::parse(arguments);
    if (!request.ok()) {
        // An empty description means the usage text alone with exit code 0; otherwise the reason
        // goes on a line before it and the code is 2.
        const QString why = request.error().localizedDescription();
        std::fprintf(stderr, "%s%s", why.isEmpty() ? "" : qPrintable(why + u'\n'), qPrintable(QVXLaunchOptions::usage()));
        return why.isEmpty() ? 0 : 2;
    }

    // The object serves as soon as the event loop runs; the name comes after it, so a
    // second program never finds the name without the object.
    m_busObject = new QVXApplicationObject(*this, *this, *this);
    // A secondary returns from here, before the settings file is renamed or a delegate exists: 0
    // when its request was handed over, 1 when that failed. Alone carries on just as Primary does.
    switch (QVXSingleInstance::claim(m_busObject)) {
    case QVXSingleInstance::Role::Secondary:
        if (const VoidResult handed = QVXSingleInstance::handOver(*request); !handed.ok()) {
            Log::error(LogTag, handed.error().localizedDescription());
            return 1;
        }
        return 0;
    case QVXSingleInstance::Role::Primary:
    case QVXSingleInstance::Role::Alone:
        break;
    }

    QVXParlovo::renamePrefsFile();
    m_delegate = std::make_unique<QVXParlovo>(m_options);
    QuitOnSignals::install();
    // Connected only once the delegate exists, because both lambdas use it without a test.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_delegate->applicationWillTerminate(); });
    // The session is ending (or asks to save): nothing unsaved stays in memory.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { m_delegate->dataManager()->saveChanges(); });
    m_delegate->applicationDidFinishLaunching();

    // Runs after launching has finished, URLs before actions. A failed action is logged and the
    // next one still runs.
    open(request->urls);
    for (const QVXApplicationAction &action : request->actions) {
        if (const VoidResult done = activateAction(action); !done.ok())
            Log::error(LogTag, done.error().localizedDescription());
    }
    return std::nullopt;
}

void QVXParlovoApplication::activate()
{
    if (m_delegate)
        m_delegate->reopen();
}

void QVXParlovoApplication::open(const QStringList &urls)
{
    if (!m_delegate)
        return;
    for (const QString &url : urls) {
        // A refused URL does not stop the rest. The text comes from outside, so it is escaped for
        // the log.
        if (!m_delegate->callManager()->handleURL(url))
            Log::info(LogTag, QStringLiteral("nothing to dial in %1").arg(Log::escaped(url, 300)));
    }
}

VoidResult QVXParlovoApplication::activateAction(const QVXApplicationAction &action)
{
    if (!m_delegate)
        return noDelegate();
    if (action.name == QVXDialPanelAction) {
        m_delegate->showCallManagerAndActivate();
        return {};
    }
    if (action.name == QVXDialSelectionAction)
        return m_delegate->dialWithParlovo(DesktopServices::current()->selectedText());
    if (action.name == QVXDialSelectionNowAction)
        return m_delegate->dialImmediateWithParlovo(DesktopServices::current()->selectedText());
    if (action.name == QVXDialTextAction || action.name == QVXDialTextNowAction) {
        // The type must be exactly a string, with no conversion: a parameter holding the integer
        // 110 is refused, though toString() would make "110" of it.
        if (action.parameters.size() != 1 || action.parameters.first().metaType() != QMetaType::fromType<QString>())
            return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                            QStringLiteral("The action \"%1\" takes one text.").arg(action.name));
        const QString text = action.parameters.first().toString();
        return action.name == QVXDialTextAction ? m_delegate->dialWithParlovo(text) : m_delegate->dialImmediateWithParlovo(text);
    }
    if (action.name == QVXEnableCapiSupportAction) {
        m_delegate->enableCapiSupport();
        return {};
    }
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                    QStringLiteral("parlovo has no action \"%1\".").arg(Log::escaped(action.name, 100)));
}

std::shared_ptr<QVXFritzBox> QVXParlovoApplication::fritzBox() const
{
    return m_delegate ? m_delegate->fritzBox() : nullptr;
}

QVXFritzCallManager *QVXParlovoApplication::callManager() const
{
    return m_delegate ? m_delegate->callManager() : nullptr;
}

VoidResult QVXParlovoApplication::dialWithParlovo(const QString &text)
{
    return m_delegate ? m_delegate->dialWithParlovo(text) : noDelegate();
}

VoidResult QVXParlovoApplication::dialImmediateWithParlovo(const QString &text)
{
    return m_delegate ? m_delegate->dialImmediateWithParlovo(text) : noDelegate();
}
