#pragma once

#include "tests/fakebox/http/HttpServer.h"
#include "tests/fakebox/web/WebSessions.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <memory>

class FakeBoxFixture;
class WebcmCommand;
class WebcmForm;

// One command the box's /cgi-bin/webcm received, as the box understood it.
struct WebcmRequest
{
    enum class Outcome {
        Malformed,   // refused with 400
        LoginPage,   // no valid session or password: the login page instead of the answer
        SessionInfo, // the session page
        LoggedIn,    // a right response: a new session
        LoggedOut,
        Page,        // a page by template
        Query,       // values
        File,        // a file below ../html
        NotFound,
        Refused,     // admitted, but a part of the box refused what it commands
    };

    QByteArray method;
    QList<QPair<QString, QString>> fields;
    Outcome outcome = Outcome::Malformed;

    std::optional<QString> value(const QString &name) const;
};

// The box's web-interface program: every form command the suite sends, with the
// session page and the login of each firmware generation (box.json "web").
// Strict as the box: without a valid session (or the password, on old
// firmware) any command gets the login page, and settings are not touched.
class WebcmInterface
{
public:
    static Result<std::shared_ptr<WebcmInterface>> create(const FakeBoxFixture &fixture);

    // Answers /cgi-bin/webcm; other paths go to the next handler.
    HttpHandler handler();

    WebSessions &sessions() { return m_sessions; }
    // The language folders the box serves.
    QStringList languages() const;
    // Carries out commands beyond settings and pages, in the order added.
    void addCommand(std::shared_ptr<WebcmCommand> command);

    // Commands received so far, in order.
    QList<WebcmRequest> requests() const;
    void clearRequests();
    // The box's setting values: box.json "web.values" and what commands wrote.
    QString value(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    // Sets a value that commands cannot change from now on (locked in the box's own
    // settings), e.g. "telcfg:settings/UseClickToDial" held at "0".
    void lockValue(const QString &name, const QString &value);
    // The box starts again: every session and login is gone.
    void reboot();
    // From now on the session page answers this status and body (a broken or
    // odd firmware), until cleared.
    void overrideSessionPage(int status, const QByteArray &body, const QByteArray &contentType = "text/xml");
    void clearSessionPageOverride();
    // The next command naming `text` in a field's name or value (a value query's
    // setting, a page name) is held unanswered until released (at most 30 s), so a
    // test can act while a client waits on it; the box answers nothing else meanwhile.
    void holdCommandNaming(const QString &text);
    bool isHolding() const;
    void releaseHeldCommand();

private:
    struct Config;
    explicit WebcmInterface(std::unique_ptr<Config> config);

    std::optional<HttpResponse> handle(const HttpRequest &request);
    void holdIfNamed(const WebcmForm &form);
    HttpResponse answer(const HttpRequest &request, const WebcmForm &form, WebcmRequest::Outcome &outcome);
    bool admitted(const HttpRequest &request, const WebcmForm &form, QString &sid);
    HttpResponse sessionInfo(const WebcmForm &form);
    HttpResponse page(const WebcmForm &form, const QString &sid, WebcmRequest::Outcome &outcome) const;
    HttpResponse query(const WebcmForm &form) const;
    void applySettings(const WebcmForm &form);
    HttpResponse text(const QString &body, const QByteArray &mediaType, int status = 200) const;
    HttpResponse loginPage() const;
    void record(const HttpRequest &request, QList<QPair<QString, QString>> fields, WebcmRequest::Outcome outcome);

    const FakeBoxFixture &fixture() const;

    std::unique_ptr<Config> m_config;
    WebSessions m_sessions;
    mutable QMutex m_mutex;
    QMap<QString, QString> m_values;
    QSet<QString> m_lockedValues;
    QList<WebcmRequest> m_requests;
    std::optional<HttpResponse> m_sessionPageOverride;
    QList<std::shared_ptr<WebcmCommand>> m_commands;

    struct Hold
    {
        QString text;
        bool holding = false;
    };
    mutable QMutex m_holdMutex;
    QWaitCondition m_holdChanged;
    std::optional<Hold> m_hold;
};
