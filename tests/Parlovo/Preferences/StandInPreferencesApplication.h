/*
 * Stands in for the application behind the preference pages, with its state in public fields that
 * the getters return. There are two ways to change that state. Writing a field emits nothing and
 * suits the time before a page exists; the set and replace methods store the value and then emit
 * the matching signal, so an open page can follow.
 */
#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Parlovo/Preferences/QVXPreferencesApplication.h"

#include <memory>

// The application as the preference pages see it, set by the test; it counts what
// the pages ask of it.
class StandInPreferencesApplication final : public QVXPreferencesApplication
{
public:
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return box; }
    std::shared_ptr<QVXTelephoneNumbering> numbering() const override { return numberingRules; }
    QVXFritzMonitor *monitor() const override { return callMonitor.get(); }
    bool capiSupportDetected() const override { return capi; }
    QString boxTypeString() const override { return boxType; }
    QString boxProblemString() const override { return boxProblem; }
    bool authorizationAvailable() const override { return authorized; }
    void enableCapiSupport() override { ++switchOnRequests; }
    void toggleAuthorization() override { ++authorizationToggles; }

    void setAuthorized(bool held)
    {
        authorized = held;
        emit authorizationAvailableChanged(held);
    }
    void setCapi(bool detected)
    {
        capi = detected;
        emit capiSupportDetectedChanged(detected);
    }
    // What a detection run found.
    void setDetected(const QString &type, const QString &problem)
    {
        // Both fields are set before either signal goes out, so a slot on the first one already
        // reads the new pair.
        boxType = type;
        boxProblem = problem;
        emit boxTypeStringChanged(type);
        emit boxProblemStringChanged(problem);
    }
    void replaceNumbering(std::shared_ptr<QVXTelephoneNumbering> rules)
    {
        numberingRules = std::move(rules);
        emit numberingChanged();
    }
    void setMonitor(std::unique_ptr<QVXFritzMonitor> monitor)
    {
        // The assignment destroys the previous monitor before the signal is emitted, so a pointer
        // got earlier from monitor() is no longer valid when the slots run.
        callMonitor = std::move(monitor);
        emit monitorChanged();
    }

    std::shared_ptr<QVXFritzBox> box;
    std::shared_ptr<QVXTelephoneNumbering> numberingRules;
    std::unique_ptr<QVXFritzMonitor> callMonitor;
    bool capi = false;
    QString boxType;
    QString boxProblem;
    bool authorized = false;
    // Requests are counted but change no state: after toggleAuthorization() the authorized flag is
    // as before until the test calls setAuthorized().
    int switchOnRequests = 0;
    int authorizationToggles = 0;
};
