#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>

// One line of the call monitor, split into its fields:
//   date;RING;id;remote;own;line;
//   date;CALL;id;extension;own;remote;line;
//   date;CONNECT;id;extension;remote;
//   date;DISCONNECT;id;seconds;
struct FritzMonitorEvent
{
    enum class Kind { Ring, Call, Connect, Disconnect };

    Kind kind = Kind::Ring;
    QString date;
    QString connectionId;
    QString remoteNumber;     // RING, CALL (without one trailing "#"), CONNECT (likewise)
    QString localNumber;      // RING, CALL
    QString channel;          // RING, CALL
    QString device;           // CALL, CONNECT
    QString duration;         // DISCONNECT

    // What is wrong with a line that is not an event; `text` is for the log.
    struct Problem
    {
        enum class Kind { Empty, UndecodableText, UnknownType, TooFewFields };
        Kind kind;
        QString text;
    };

    static std::variant<FritzMonitorEvent, Problem> parse(const QByteArray &line);
    // The fields a line of this kind must have at least.
    static int minimumFields(Kind kind);
};
