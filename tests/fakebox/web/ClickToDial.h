#pragma once

#include "tests/fakebox/web/WebcmCommand.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

class FakeBoxFixture;

// What the box's click-to-dial was asked to do.
struct ClickToDialEvent
{
    enum class Kind { Dial, HangUp };

    Kind kind = Kind::Dial;
    QString number;  // what was dialled, as the box decoded it; empty for a hang-up
    QString port;    // telcfg:settings/DialPort when the command came
    // Why the box did not carry it out; empty when it did.
    QString refusal;
    QDateTime at;  // Clock::current(), so a test's manual clock dates it

    bool carriedOut() const { return refusal.isEmpty(); }
};

// The box's click-to-dial: "telcfg:command/Dial" rings the telephone on
// telcfg:settings/DialPort and dials the number, "telcfg:command/Hangup" hangs
// that port up. As the box, it dials only with telcfg:settings/UseClickToDial
// "1", on a port it has (box.json web.dialPorts), and only digits, "*", "#"
// and "+"; a refused command is answered with status 500. Every command is
// recorded, carried out or not, and written as a line to "click-to-dial.log"
// in the box's run folder.
class ClickToDial final : public WebcmCommand
{
public:
    static Result<std::shared_ptr<ClickToDial>> create(const FakeBoxFixture &fixture, const QString &runFolder);

    std::optional<HttpResponse> carryOut(const WebcmForm &form, const WebcmInterface &webcm,
                                         WebcmRequest::Outcome &outcome) override;

    QList<ClickToDialEvent> events() const;
    void clearEvents();
    // Called with every dial carried out, on the web interface's thread (the call
    // monitor plays the call that follows; service codes act on the box). A
    // listener must not call back here. Answers the listener's id for removal.
    int addDialListener(std::function<void(const ClickToDialEvent &)> listener);
    void removeDialListener(int id);
    QStringList ports() const { return m_ports; }

private:
    ClickToDial(QStringList ports, QString logFile);
    // Dates and keeps the event.
    void record(ClickToDialEvent &event);

    const QStringList m_ports;
    const QString m_logFile;
    mutable QMutex m_mutex;
    QList<ClickToDialEvent> m_events;
    QMap<int, std::function<void(const ClickToDialEvent &)>> m_dialListeners;
    int m_nextListener = 0;
};
