#pragma once

#include <QString>
#include <QStringView>

// A speed dial ("**7" and two digits) or a vanity number ("**8" and letters
// or digits) of a phone-book number, with one rule for every place that
// reads or writes one: the box's XML documents, its classic page and
// commands, and the entry check.
//
// Parsing takes the text as any of them gives it, with blanks around it and
// any number of leading prefixes: "07", "**707", "**7**707" and "7" are all
// the speed dial 07 (a speed dial of one digit has a 0 before it), and
// "taxi", "**8TAXI" the vanity TAXI (a vanity is in capitals). The prefix
// alone is no code. Parsing checks nothing else: whether the box takes a
// code is for the entry check to say.
class QVXDialCode
{
public:
    enum class Kind { SpeedDial, Vanity };

    QVXDialCode() = default;
    static QVXDialCode parse(Kind kind, QStringView text);
    static QVXDialCode speedDial(QStringView text) { return parse(Kind::SpeedDial, text); }
    static QVXDialCode vanity(QStringView text) { return parse(Kind::Vanity, text); }

    static QString prefix(Kind kind);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_code.isEmpty(); }
    // Without the prefix, as the box's fields and attributes take it: "07", "TAXI".
    const QString &code() const { return m_code; }
    // With the prefix once, as an entry keeps it: "**707", "**8TAXI"; empty for no code.
    QString stored() const;

    bool operator==(const QVXDialCode &other) const = default;

private:
    QVXDialCode(Kind kind, QString code) : m_kind(kind), m_code(std::move(code)) {}

    Kind m_kind = Kind::SpeedDial;
    QString m_code;
};
