#pragma once

#include "Parlovo/Preferences/QVXPreferencesApplication.h"

class QVXParlovo;

// The application's delegate as the preference pages reach it.
class QVXPreferencesDelegate final : public QVXPreferencesApplication
{
    Q_OBJECT

public:
    explicit QVXPreferencesDelegate(QVXParlovo &parlovo);

    std::shared_ptr<QVXFritzBox> fritzBox() const override;
    std::shared_ptr<QVXTelephoneNumbering> numbering() const override;
    QVXFritzMonitor *monitor() const override;
    bool capiSupportDetected() const override;
    QString boxTypeString() const override;
    QString boxProblemString() const override;
    bool authorizationAvailable() const override;
    void enableCapiSupport() override;
    // Pressed by the user: polkit may ask for a password.
    void toggleAuthorization() override;

private:
    QVXParlovo &m_parlovo;
};
