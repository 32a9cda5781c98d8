#pragma once

#include "Parlovo/TAM/QVXCAPIConnection.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// What became of one deletion on the box.
enum class QVXTAMDeleteResult {
    Confirmed,     // the box answered the control blocks (its two answers are not told apart)
    NotConfirmed,  // no answer in time, no call, a call cleared before the answer, or a malformed answer
    Refused,       // the number cannot be sent; no call was made
    NoConnection,  // no CAPI application could be made on the box
};

// How long an exchange may take; tests shorten them.
struct QVXFritzCAPIControllerLimits
{
    // From the start of the exchange until the box's answer.
    std::chrono::milliseconds answer = std::chrono::seconds(10);
    // From asking for the disconnection until the call is cleared.
    std::chrono::milliseconds disconnect = std::chrono::seconds(5);
};

// Deletes answering-machine messages on the box through its internal
// answering-machine control: a call to "**600" over remote CAPI carrying the
// user-user data "AVMTAMCTRL", three control blocks once it is connected (the
// last names the message), the box's answer, and the call cleared.
//
// One controller serves a deletion run on one thread, one message at a time;
// each deletion blocks that thread until the call is cleared, at most the
// answer limit plus the disconnect limit. Its diagnostics go to the log under
// "QVXFritzCAPIController".
class QVXFritzCAPIController final : private QVXCAPIConnectionDelegate
{
public:
    // The box's host name or address; empty: the standard host name, else the
    // factory address. Without a host, or when the box registers no
    // application, the controller has no CAPI connection.
    explicit QVXFritzCAPIController(const QString &host = {}, QVXFritzCAPIControllerLimits limits = {});
    ~QVXFritzCAPIController() override;
    QVXFritzCAPIController(const QVXFritzCAPIController &) = delete;
    QVXFritzCAPIController &operator=(const QVXFritzCAPIController &) = delete;

    // Deletes the message with this ordinal number (from 1, as the box counts
    // its messages: by answering machine, new ones first, then by date). Only
    // 0..255 can be sent.
    QVXTAMDeleteResult deleteTAMMessage(int ordinalMessageNumber);

    enum class Action { Idle, Deleting };

    QVXCAPIConnection *capiConnection() const { return m_capiConnection.get(); }
    int connectionID() const { return m_connectionID; }
    bool finished() const { return m_finished; }
    int ordinalMessageNumber() const { return m_ordinalMessageNumber; }
    Action action() const { return m_action; }

    // The three control blocks, the message number in byte 14 of the last.
    static QByteArray controlBlock(int block, quint8 messageNumber);

private:
    using Clock = std::chrono::steady_clock;

    void connectionChangedState(int connectionID, const QString &state) override;
    void connectionInfoAvailable(int connectionID, quint16 infoNumber, const QByteArray &element) override;

    bool registerApplication();
    // Ends the call; the disconnect limit starts now.
    void requestDisconnect();
    // The call could not be seen to its end: a new application frees the box's logical connection.
    void registerAnew();

    QString m_address;  // resolved once; empty without a box
    QVXFritzCAPIControllerLimits m_limits;
    std::unique_ptr<QVXCAPIConnection> m_capiConnection;

    int m_connectionID = -1;
    bool m_finished = true;
    int m_ordinalMessageNumber = 0;
    Action m_action = Action::Idle;

    // The current exchange.
    bool m_blocksSent = false;
    bool m_answered = false;
    QVXTAMDeleteResult m_outcome = QVXTAMDeleteResult::NotConfirmed;
    bool m_disconnectRequested = false;
    bool m_disconnectPending = false;  // asked for before the call had a PLCI
    Clock::time_point m_clearedBy;
};
