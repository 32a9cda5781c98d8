#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QVXFritzBox;
class QVXFritzMonitor;
class QVXTelephoneNumbering;

// What the preference pages need of the application: its box model, numbering
// and call monitor, what box detection found, the administrator right, and
// switching the box's call monitor and remote CAPI on. The application's
// delegate answers it; tests give a stand-in. Main thread; the change signals
// come there.
class QVXPreferencesApplication : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QVXPreferencesApplication() override;

    virtual std::shared_ptr<QVXFritzBox> fritzBox() const = 0;
    virtual std::shared_ptr<QVXTelephoneNumbering> numbering() const = 0;
    // The call monitor now; none while no box was found.
    virtual QVXFritzMonitor *monitor() const = 0;
    virtual bool capiSupportDetected() const = 0;
    // What the last detection found: the box type of its remote-CAPI answer (null
    // while detecting, empty when none answered), and why the box cannot fax (null when nothing stands in the way).
    virtual QString boxTypeString() const = 0;
    virtual QString boxProblemString() const = 0;
    // The administrator right: changing the fax settings of every user.
    virtual bool authorizationAvailable() const = 0;

    // Dials the box's service codes for its call monitor and remote CAPI, then looks for the box anew.
    virtual void enableCapiSupport() = 0;
    // Gives the administrator right up when held, else asks for it (the user may be prompted).
    virtual void toggleAuthorization() = 0;

signals:
    void numberingChanged();
    void monitorChanged();
    void capiSupportDetectedChanged(bool detected);
    void boxTypeStringChanged(const QString &type);
    void boxProblemStringChanged(const QString &problem);
    void authorizationAvailableChanged(bool available);
};
