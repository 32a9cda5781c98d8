#include "Parlovo/App/QVXParlovoApplication.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalyzer.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeychainPasswordStore.h"
#include "Parlovo/App/QVXApplicationObject.h"
#include "Parlovo/App/QVXSingleInstance.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/Fax/QVXSharedFaxIntake.h"
#include "Platform/Accounts.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");
const QString hostNameKey = QStringLiteral("QVXFritzHostName");

} // namespace

QVXParlovoApplication::QVXParlovoApplication() = default;

QVXParlovoApplication::~QVXParlovoApplication()
{
    m_faxIntake.reset();
    delete m_busObject;
    m_callManager.reset();
    if (m_box)
        m_box->invalidate();
}

std::optional<int> QVXParlovoApplication::start(const QStringList &arguments)
{
    QCoreApplication::setApplicationName(QStringLiteral("parlovo"));
    QGuiApplication::setDesktopFileName(QVXApplicationBusName);

    const Result<QVXLaunchRequest> request = QVXLaunchOptions::parse(arguments);
    if (!request.ok()) {
        const QString why = request.error().localizedDescription();
        std::fprintf(stderr, "%s%s", why.isEmpty() ? "" : qPrintable(why + u'\n'), qPrintable(QVXLaunchOptions::usage()));
        return why.isEmpty() ? 0 : 2;
    }

    // The object serves as soon as the event loop runs; the name comes after it, so a
    // second program never finds the name without the object.
    m_busObject = new QVXApplicationObject(*this, *this);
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
    Log::tagged(LogTag, QStringLiteral("Starting %1 %2").arg(QCoreApplication::applicationName(), QStringLiteral(PARLOVO_VERSION)));

    makeCore();
    open(request->urls);
    for (const QVXApplicationAction &action : request->actions) {
        if (const VoidResult done = activateAction(action); !done.ok())
            Log::error(LogTag, done.error().localizedDescription());
    }
    return std::nullopt;
}

void QVXParlovoApplication::makeCore()
{
    QVXFritzBoxPasswordStore::install(std::make_shared<QVXFritzBoxKeychainPasswordStore>());
    m_box = QVXFritzBox::create();
    m_box->setAnalysis(std::make_shared<QVXFritzBoxAnalyzer>());
    const QString host = UserDefaults::standard()->stringValue(hostNameKey);
    m_box->setBoxHTTPHostName(host.isEmpty() ? NetworkTargets::standardBoxHostName() : host);
    m_callManager = std::make_unique<QVXFritzCallManager>(m_box, m_box->telephoneNumbering());
    startFaxIntake();
}

// The fax backend's copies and log lines for this user: watched, and taken in once now.
void QVXParlovoApplication::startFaxIntake()
{
    const std::optional<Accounts::Account> account = Accounts::current();
    if (!account) {
        Log::error(LogTag, QStringLiteral("this account has no name: sent faxes are not taken in"));
        return;
    }
    m_faxIntake = std::make_unique<QVXSharedFaxIntake>(account->name, QVXFaxIntakeFolders::standard(), nullptr);
    m_faxIntake->startWatching();
    m_faxIntake->observerCallback();
}

void QVXParlovoApplication::activate()
{
    m_callManager->orderFrontCallPanel();
}

void QVXParlovoApplication::open(const QStringList &urls)
{
    for (const QString &url : urls) {
        if (!m_callManager->handleURL(url))
            Log::info(LogTag, QStringLiteral("nothing to dial in %1").arg(Log::escaped(url, 300)));
    }
}

VoidResult QVXParlovoApplication::activateAction(const QVXApplicationAction &action)
{
    if (action.name == QVXDialPanelAction) {
        m_callManager->orderFrontCallPanel();
        return {};
    }
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                    QStringLiteral("parlovo has no action \"%1\".").arg(Log::escaped(action.name, 100)));
}
