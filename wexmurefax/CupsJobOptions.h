#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The job's options as CUPS hands them to filters and backends ("name=value"
// pairs, quoted values, as libcups parses them). Names are matched without
// regard to case, as libcups does.
class CupsJobOptions
{
public:
    CupsJobOptions() = default;
    static CupsJobOptions parse(const QByteArray &text);

    int count() const { return static_cast<int>(m_values.size()); }
    // The value as given; nullopt when the option is absent.
    std::optional<QByteArray> value(const QString &name) const;
    // The value as given, or an empty one.
    QByteArray valueOrEmpty(const QString &name) const { return value(name).value_or(QByteArray()); }

    void insert(const QString &name, const QByteArray &value) { m_values.insert(name.toLower(), value); }

private:
    QHash<QString, QByteArray> m_values;
};
