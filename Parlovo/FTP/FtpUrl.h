#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

// An ftp:// URL as the suite writes it: plain text, not percent-encoded
// ("ftp://fritz.box/Stick/FRITZ/faxbox/Fax von Müller.pdf"). A trailing "/" marks
// a folder. Each path component is percent-encoded only when the URL is handed
// to libcurl, so names with blanks, "#", "%" or umlauts reach the box unchanged.
class FtpUrl
{
public:
    // Fails (in QVXCurlDomain, libcurl's malformed-URL code) for another scheme,
    // a host that is not a plain name or address, a user part, or a component
    // that is "." or ".." or holds CR, LF or NUL.
    static Result<FtpUrl> parse(const QString &text);
    // Built from its parts, each checked as parse() checks them: no text is
    // pasted together, so a name cannot reach another folder.
    static Result<FtpUrl> fromComponents(const QString &host, const QStringList &components, bool folder);

    const QString &host() const { return m_host; }
    std::optional<quint16> port() const { return m_port; }
    const QStringList &components() const { return m_components; }
    bool isFolder() const { return m_folder; }

    // The folder that holds this entry, and the entry's own name.
    FtpUrl parent() const;
    // The same path taken as a folder.
    FtpUrl asFolder() const;
    QString lastComponent() const;
    // The folder path relative to the login folder, "a/b" (empty for the root).
    QString relativePath() const;

    // For libcurl: every component percent-encoded as UTF-8.
    QByteArray curlUrl(quint16 port) const;
    QString toString() const;

private:
    QString m_host;
    std::optional<quint16> m_port;
    QStringList m_components;
    bool m_folder = true;
};

// True when `name` can be sent as the argument of an FTP command and names one
// entry of a folder: a plain path component without CR or LF.
bool isSafeFtpName(const QString &name);
