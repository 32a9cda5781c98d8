/*
 * Edits and searches a request's header list, comparing names without regard to case.
 */
#include "Library/TalvorenTools/URLLoading/URLRequest.h"

void URLRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Duplicates go too, and the new field lands at the end.
    headerFields.removeIf([&](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
    headerFields.append({name, value});
}

QByteArray URLRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headerFields) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}
