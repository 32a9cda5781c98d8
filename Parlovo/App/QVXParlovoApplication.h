#pragma once

#include "Parlovo/App/QVXApplicationAdaptor.h"
#include "Parlovo/App/QVXLaunchRequest.h"
#include "Parlovo/Scripting/QVXScriptingTarget.h"

#include <QObject>

#include <memory>
#include <optional>

class QVXApplicationObject;
class QVXFritzBox;
class QVXFritzCallManager;
class QVXSharedFaxIntake;

// The start of the program, for its thin main: one instance per session (a later
// start hands its URLs and actions to the running one and ends), then the box
// model and the call manager, then the program's own request. Lives on the main
// thread for the life of the program.
class QVXParlovoApplication final : public QObject, public QVXApplicationActions, public QVXScriptingTarget
{
    Q_OBJECT

public:
    QVXParlovoApplication();
    ~QVXParlovoApplication() override;

    // Needs the application object. Answers the exit code when the program ends
    // now (handed over, bad options), or nothing when its event loop should run.
    std::optional<int> start(const QStringList &arguments);

    // QVXApplicationActions
    void activate() override;
    void open(const QStringList &urls) override;
    VoidResult activateAction(const QVXApplicationAction &action) override;

    // QVXScriptingTarget
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return m_box; }
    QVXFritzCallManager *callManager() const override { return m_callManager.get(); }

private:
    void makeCore();
    void startFaxIntake();

    QVXApplicationObject *m_busObject = nullptr;
    std::shared_ptr<QVXFritzBox> m_box;
    std::unique_ptr<QVXFritzCallManager> m_callManager;
    std::unique_ptr<QVXSharedFaxIntake> m_faxIntake;
};
