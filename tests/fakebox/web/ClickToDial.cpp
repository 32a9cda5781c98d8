/*
 * Checks the dial and hang-up commands of a form against the box's current settings, records each
 * with its reason for refusal, and passes dials that succeed to the listeners. create() fixes the
 * ports and the log path for the object's lifetime; carryOut() then builds one event for each
 * command and gives it to record(). One mutex guards events, listeners and log writes. carryOut()
 * answers a response only for a refusal; otherwise it returns nullopt and leaves the outcome as it
 * was.
 */
#include "tests/fakebox/web/ClickToDial.h"

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/web/WebcmForm.h"
#include "Platform/Clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString dialCommand = QStringLiteral("telcfg:command/Dial");
const QString hangUpCommand = QStringLiteral("telcfg:command/Hangup");
const QString dialPortSetting = QStringLiteral("telcfg:settings/DialPort");
const QString useClickToDialSetting = QStringLiteral("telcfg:settings/UseClickToDial");

// Analogue 1-3, all ISDN and DECT devices 50, ISDN devices 51-58, DECT handsets *610-*616.
QStringList defaultPorts()
{
    QStringList ports{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("50")};
    for (int device = 51; device <= 58; ++device)
        ports.append(QString::number(device));
    for (int handset = 610; handset <= 616; ++handset)
        ports.append(QStringLiteral("*%1").arg(handset));
    return ports;
}

// Takes 1 to 64 characters. Separators are not stripped, so "030 123" is refused for its space.
bool isDialString(const QString &number)
{
    static const QRegularExpression dialable(QStringLiteral("^[0-9*#+]{1,64}$"));
    return dialable.match(number).hasMatch();
}

} // namespace

Result<std::shared_ptr<ClickToDial>> ClickToDial::create(const FakeBoxFixture &fixture, const QString &runFolder)
{
    QStringList ports = defaultPorts();
    const QJsonObject web = fixture.description().value(QLatin1String("web")).toObject();
    // The list replaces the default ports instead of adding to them. An empty one is accepted and
    // leaves no ports, so every command is refused. Ports must be JSON strings: "51" is taken, a
    // bare 51 is an error.
    if (web.contains(QLatin1String("dialPorts"))) {
        ports.clear();
        for (const QJsonValue &port : web.value(QLatin1String("dialPorts")).toArray()) {
            if (!port.isString() || port.toString().isEmpty())
                return QVXError(QStringLiteral("FakeBox"), 42, QStringLiteral("box.json web.dialPorts holds no port"));
            ports.append(port.toString());
        }
    }
    // An empty run folder gives an empty path, which record() takes as "write no log".
    const QString logFile = runFolder.isEmpty() ? QString() : runFolder + QStringLiteral("/click-to-dial.log");
    return std::shared_ptr<ClickToDial>(new ClickToDial(std::move(ports), logFile));
}

ClickToDial::ClickToDial(QStringList ports, QString logFile) : m_ports(std::move(ports)), m_logFile(std::move(logFile)) {}

std::optional<HttpResponse> ClickToDial::carryOut(const WebcmForm &form, const WebcmInterface &webcm,
                                                  WebcmRequest::Outcome &outcome)
{
    const std::optional<QString> number = form.value(dialCommand);
    const bool hangUp = form.has(hangUpCommand);
    if (!number && !hangUp)
        return std::nullopt;
    // The command's own settings are stored by now, so the box's values are current.
    const QString port = webcm.value(dialPortSetting);
    // Worked out once because a form can carry both commands, and both use the same port.
    const QString portRefusal = m_ports.contains(port) ? QString() : QStringLiteral("no such port");
    QString refusal;
    if (number) {
        ClickToDialEvent dial;
        dial.number = *number;
        dial.port = port;
        // Only the first reason found is kept. This setting governs dialling alone; a hang-up
        // below is checked just for its port.
        if (webcm.value(useClickToDialSetting) != QLatin1String("1"))
            dial.refusal = QStringLiteral("click-to-dial off");
        else if (!isDialString(*number))
            dial.refusal = QStringLiteral("not a dial string");
        else
            dial.refusal = portRefusal;
        refusal = dial.refusal;
        // Comes before the listeners because record() sets the event's date, and outside the lock
        // below because record() takes the same non-recursive mutex.
        record(dial);
        if (dial.carriedOut()) {
            // Under the lock, so a listener being removed is never called afterwards.
            QMutexLocker lock(&m_mutex);
            for (const auto &listener : std::as_const(m_dialListeners))
                listener(dial);
        }
    }
    if (hangUp) {
        ClickToDialEvent hangUpEvent;
        hangUpEvent.kind = ClickToDialEvent::Kind::HangUp;
        hangUpEvent.port = port;
        hangUpEvent.refusal = portRefusal;
        // The dial's reason takes precedence in the answer. With number "abc" and an unknown port
        // the page says "not a dial string", while the hang-up event keeps "no such port".
        if (refusal.isEmpty())
            refusal = portRefusal;
        record(hangUpEvent);
    }
    if (refusal.isEmpty())
        return std::nullopt;
    // What a real box shows for a refused dial is not known; it is surely no success.
    outcome = WebcmRequest::Outcome::Refused;
    return HttpResponse::content("<html><body>" + refusal.toUtf8() + "</body></html>", "text/html", 500);
}

int ClickToDial::addDialListener(std::function<void(const ClickToDialEvent &)> listener)
{
    QMutexLocker lock(&m_mutex);
    // Ids start at 1 and are not reused after removal, so 0 never names a listener.
    m_dialListeners.insert(++m_nextListener, std::move(listener));
    return m_nextListener;
}

void ClickToDial::removeDialListener(int id)
{
    // Waits until a dial being handed out has gone through all listeners. An unknown id changes
    // nothing.
    QMutexLocker lock(&m_mutex);
    m_dialListeners.remove(id);
}

void ClickToDial::record(ClickToDialEvent &event)
{
    event.at = Clock::current()->now();
    QMutexLocker lock(&m_mutex);
    if (!m_logFile.isEmpty()) {
        // Opened and closed for each event under the lock, so lines of concurrent commands do not
        // mix. If the file cannot be opened, the event is still kept in memory.
        QFile log(m_logFile);
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            // A refused dial reads, for example, "dial **610 on port 1 refused: click-to-dial
            // off".
            QString line = event.kind == ClickToDialEvent::Kind::Dial
                               ? QStringLiteral("dial %1 on port %2").arg(event.number, event.port)
                               : QStringLiteral("hang up port %1").arg(event.port);
            if (!event.carriedOut())
                line += QStringLiteral(" refused: ") + event.refusal;
            log.write(line.toUtf8() + '\n');
        }
    }
    m_events.append(event);
}

QList<ClickToDialEvent> ClickToDial::events() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, which later commands and clearEvents() do not change.
    return m_events;
}

void ClickToDial::clearEvents()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}
