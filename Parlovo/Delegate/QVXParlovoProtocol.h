#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

class QVXFritzBox;
class QVXFritzCallManager;
class QVXFritzDataManager;
class QVXFritzMonitor;
class QVXTelephoneNumbering;

// What the rest of the application reaches through the application's
// delegate: the long-lived objects it owns and what box detection found. One
// delegate per process, reached through current().
//
// The properties are safe to read from any thread; their change signals come
// on the main thread (connect with a receiver that lives there).
class QVXParlovoProtocol : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QVXParlovoProtocol() override;

    // The delegate of this process; nullptr before it is made and after it has gone.
    static QVXParlovoProtocol *current();

    virtual std::shared_ptr<QVXTelephoneNumbering> numbering() const = 0;
    virtual std::shared_ptr<QVXFritzBox> fritzBox() const = 0;
    virtual QVXFritzCallManager *callManager() const = 0;
    virtual QVXFritzDataManager *dataManager() const = 0;
    // The call monitor now; main thread.
    virtual QVXFritzMonitor *monitor() const = 0;
    // The user's recent calls, as the call manager offers them.
    virtual QVariantList recentCalls() const = 0;
    // The short name of the user running the program.
    virtual QString ownAccountName() const = 0;

    // What the last box detection found (see QVXBoxDetection).
    virtual bool capiSupportDetected() const = 0;
    virtual QString boxTypeString() const = 0;
    virtual QString boxProblemString() const = 0;
    // The administrator right (changing the fax settings of every user) is held.
    virtual bool authorizationAvailable() const = 0;

signals:
    void capiSupportDetectedChanged(bool detected);
    void boxTypeStringChanged(const QString &type);
    void boxProblemStringChanged(const QString &problem);
    void authorizationAvailableChanged(bool available);
    void monitorChanged();

protected:
    // The delegate names itself once it is made.
    void becomeCurrent();
};
