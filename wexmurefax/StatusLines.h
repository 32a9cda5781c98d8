#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The backend's status lines for CUPS ("INFO: ", "ERROR: ", "PAGE: ", "DEBUG: "),
// one per line on standard error. Every part of the backend writes through here,
// so tests can take the lines instead.
namespace StatusLines {

inline constexpr char DebugPrefix[] = "DEBUG: wexmurefax: ";

// Writes the line and a newline; embedded line breaks become blanks so a text
// from outside cannot start a status line of its own.
void write(const QByteArray &line);
void write(const QString &line);
// "DEBUG: wexmurefax: " + text.
void debug(const QString &text);

// While it lives, lines go to it instead of standard error; for tests.
class Capture
{
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QList<QByteArray> lines() const;
    bool contains(const QByteArray &line) const;
    // Lines that begin with `prefix`, in order.
    QList<QByteArray> startingWith(const QByteArray &prefix) const;
    void clear();
};

} // namespace StatusLines
