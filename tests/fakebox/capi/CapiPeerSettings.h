#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>

#include <array>
#include <optional>

// What happens when a client dials a number.
struct CapiDialOutcome
{
    enum Kind {
        Answer,  // the far end picks up
        Fax,     // the box's fax answering station picks up (see FaxStationSettings)
        Clear,   // the network clears the call with `code` as the DISCONNECT_IND reason (0x3491 busy)
        Refuse,  // CONNECT_CONF carries `code` as its Info (0x2002 illegal controller)
    };
    Kind kind = Answer;
    quint16 code = 0;

    // "answer", "fax", "clear 0x3491", "refuse 0x2002" (numbers decimal or 0x-hex).
    static std::optional<CapiDialOutcome> parse(const QString &text);
};

// The box's fax answering station: a spandsp receiver on the call's audio.
struct FaxStationSettings
{
    enum Ending {
        Complete,           // takes the whole fax; the sender clears the call
        DropAfterPhaseB,    // the network clears the call with `dropReason` once T.30 phase B has begun
        SilentAfterPhaseB,  // the whole box stops answering once phase B has begun
        DropAfterPages,     // the network clears the call during the page after `dropAfterPages` received ones
    };
    Ending ending = Complete;
    quint16 dropReason = 0x3490;
    int dropAfterPages = 1;
    QByteArray localIdent = "+49 30 7654321";

    // "complete", "drop after phase B", "silent after phase B", "drop after pages".
    static std::optional<Ending> parseEnding(const QString &text);
};

// The box's answering-machine control, reached by a call to "**600".
struct TamControlSettings
{
    enum Answer {
        Long,    // 00 77 0f and 15 more bytes
        Short,   // the twelve bytes 00 77 09 80 81 00 d5 00 06 03 88 1f
        Bogus,   // 00 77 0f with fewer than 18 bytes
        Other,   // user-user information that is neither answer
        None,    // no answer at all
        HangUp,  // the box clears the call instead of answering
    };
    Answer answer = Long;
    // Messages are counted anew before each exchange; otherwise as the storage
    // was when the box started, so deleted messages leave gaps.
    bool renumbers = true;

    // "long", "short", "bogus", "other", "none", "hang up".
    static std::optional<Answer> parseAnswer(const QString &text);
};

// The remote CAPI side of a box, from the "capi" object of box.json (see README).
struct CapiPeerSettings
{
    int controllers = 5;
    quint16 bChannels = 2;
    quint32 globalOptions = 0x00000011;
    quint32 b1Protocols = 0x00000003;
    quint32 b2Protocols = 0x00000003;
    quint32 b3Protocols = 0x00000001;
    quint32 supplementaryServices = 0x00000001;
    QByteArray manufacturer = "AVM GmbH";
    QByteArray serialNumber = "0004711";
    std::array<quint32, 4> version {2, 0, 3, 11};
    QHash<QByteArray, CapiDialOutcome> dialPlan;  // by called number's digits
    CapiDialOutcome otherNumbers;
    FaxStationSettings faxStation;
    TamControlSettings tamControl;

    static Result<CapiPeerSettings> fromJson(const QJsonObject &capi);
    CapiDialOutcome outcomeFor(const QByteArray &calledNumber) const;
};
