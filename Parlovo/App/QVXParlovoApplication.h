#pragma once

#include "Parlovo/App/QVXApplicationAdaptor.h"
#include "Parlovo/App/QVXLaunchRequest.h"
#include "Parlovo/App/QVXParlovo.h"
#include "Parlovo/App/QVXServicesAdaptor.h"
#include "Parlovo/Scripting/QVXScriptingTarget.h"

#include <QObject>

#include <memory>
#include <optional>

class QVXApplicationObject;

// The program, for its thin main: the command line, one instance per session
// (a later start hands its URLs and actions to the running one and ends), then
// the application's delegate, the program's own request, and quitting on
// SIGTERM, SIGINT and SIGHUP as Quit does. Lives on the main thread for the
// life of the program, within the application object's.
class QVXParlovoApplication final : public QObject,
                                    public QVXApplicationActions,
                                    public QVXScriptingTarget,
                                    public QVXServices
{
    Q_OBJECT

public:
    QVXParlovoApplication();
    explicit QVXParlovoApplication(QVXParlovo::Options options);
    ~QVXParlovoApplication() override;

    // Needs the application object. Answers the exit code when the program ends
    // now (handed over, bad options), or nothing when its event loop should run.
    std::optional<int> start(const QStringList &arguments);

    // The delegate once the program started as the session's one.
    QVXParlovo *delegate() const { return m_delegate.get(); }

    // QVXApplicationActions
    void activate() override;
    void open(const QStringList &urls) override;
    VoidResult activateAction(const QVXApplicationAction &action) override;

    // QVXScriptingTarget
    std::shared_ptr<QVXFritzBox> fritzBox() const override;
    QVXFritzCallManager *callManager() const override;

    // QVXServices
    VoidResult dialWithParlovo(const QString &text) override;
    VoidResult dialImmediateWithParlovo(const QString &text) override;

private:
    QVXParlovo::Options m_options;
    QVXApplicationObject *m_busObject = nullptr;
    std::unique_ptr<QVXParlovo> m_delegate;
};
