/*
 * Gives the preference pages their view of the running application by forwarding to one
 * QVXParlovo. The constructor passes the application's change notices on through this object, and
 * the getters ask the application at each call, so a page that reads after a notice gets the
 * present state. Nothing is cached here, and the application must outlive this object, which holds
 * only a reference to it.
 */
#include "Parlovo/App/QVXPreferencesDelegate.h"

#include "Parlovo/App/QVXParlovo.h"

QVXPreferencesDelegate::QVXPreferencesDelegate(QVXParlovo &parlovo) : m_parlovo(parlovo)
{
    connect(&parlovo, &QVXParlovoProtocol::monitorChanged, this, &QVXPreferencesApplication::monitorChanged);
    connect(&parlovo, &QVXParlovoProtocol::capiSupportDetectedChanged, this, &QVXPreferencesApplication::capiSupportDetectedChanged);
    connect(&parlovo, &QVXParlovoProtocol::boxTypeStringChanged, this, &QVXPreferencesApplication::boxTypeStringChanged);
    connect(&parlovo, &QVXParlovoProtocol::boxProblemStringChanged, this, &QVXPreferencesApplication::boxProblemStringChanged);
    connect(&parlovo, &QVXParlovoProtocol::authorizationAvailableChanged, this,
            &QVXPreferencesApplication::authorizationAvailableChanged);
}

std::shared_ptr<QVXFritzBox> QVXPreferencesDelegate::fritzBox() const { return m_parlovo.fritzBox(); }
std::shared_ptr<QVXTelephoneNumbering> QVXPreferencesDelegate::numbering() const { return m_parlovo.numbering(); }
QVXFritzMonitor *QVXPreferencesDelegate::monitor() const { return m_parlovo.monitor(); }
bool QVXPreferencesDelegate::capiSupportDetected() const { return m_parlovo.capiSupportDetected(); }
QString QVXPreferencesDelegate::boxTypeString() const { return m_parlovo.boxTypeString(); }
QString QVXPreferencesDelegate::boxProblemString() const { return m_parlovo.boxProblemString(); }
bool QVXPreferencesDelegate::authorizationAvailable() const { return m_parlovo.authorizationAvailable(); }
void QVXPreferencesDelegate::enableCapiSupport() { m_parlovo.enableCapiSupport(); }
// The pages cannot choose the argument: it is true on each call, because here the user pressed the
// button and a password prompt may appear.
void QVXPreferencesDelegate::toggleAuthorization() { m_parlovo.toggleAuthorization(true); }
