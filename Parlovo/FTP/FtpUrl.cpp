#include "Parlovo/FTP/FtpUrl.h"

#include "Parlovo/FTP/FtpErrors.h"
#include "Platform/Paths.h"

#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

namespace {

QVXError malformed(const QString &text, const QString &why)
{
    return QVXError(QVXCurlDomain, CURLE_URL_MALFORMAT, QStringLiteral("%1: %2").arg(why, text),
                    {{QVXUrlString, text}});
}

bool isPlainHost(const QString &host)
{
    // The class has no "@", so "user@box" fails here, and a dot or hyphen is accepted only between
    // two letters or digits.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return pattern.match(host).hasMatch();
}

} // namespace

bool isSafeFtpName(const QString &name)
{
    return Paths::isPlainComponent(name) && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

Result<FtpUrl> FtpUrl::parse(const QString &text)
{
    static const QString scheme = QStringLiteral("ftp://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive))
        return malformed(text, QStringLiteral("Not an ftp:// URL"));
    const QString rest = text.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);

    FtpUrl url;
    QString host = authority;
    // For "box:2121" the text after the last colon gives port 2121 and the host becomes "box". An
    // empty port, as in "box:", fails the conversion and is refused.
    if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        bool ok = false;
        const uint port = authority.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return malformed(text, QStringLiteral("Bad port in URL"));
        url.m_port = static_cast<quint16>(port);
        host = authority.left(colon);
    }
    if (!isPlainHost(host))
        return malformed(text, QStringLiteral("Bad host in URL"));
    url.m_host = host;

    url.m_folder = path.isEmpty() || path.endsWith(QLatin1Char('/'));
    url.m_components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : std::as_const(url.m_components)) {
        if (!isSafeFtpName(component))
            return malformed(text, QStringLiteral("Bad path component in URL"));
    }
    return url;
}

Result<FtpUrl> FtpUrl::fromComponents(const QString &host, const QStringList &components, bool folder)
{
    if (!isPlainHost(host))
        return malformed(host, QStringLiteral("Bad host in URL"));
    for (const QString &component : components) {
        if (!isSafeFtpName(component))
            return malformed(component, QStringLiteral("Bad path component in URL"));
    }
    FtpUrl url;
    url.m_host = host;
    url.m_components = components;
    // With no components the URL means the root, which is a folder whatever the caller passed.
    url.m_folder = folder || components.isEmpty();
    return url;
}

FtpUrl FtpUrl::parent() const
{
    FtpUrl folder = *this;
    if (!folder.m_components.isEmpty())
        folder.m_components.removeLast();
    folder.m_folder = true;
    return folder;
}

FtpUrl FtpUrl::asFolder() const
{
    FtpUrl folder = *this;
    folder.m_folder = true;
    return folder;
}

QString FtpUrl::lastComponent() const
{
    return m_components.isEmpty() ? QString() : m_components.last();
}

QString FtpUrl::relativePath() const
{
    return m_components.join(QLatin1Char('/'));
}

QByteArray FtpUrl::curlUrl(quint16 port) const
{
    // The port comes from the argument and m_port is not consulted, so the caller settles the
    // default. A component "a b#1" becomes "a%20b%231".
    QByteArray url = "ftp://" + m_host.toUtf8() + ':' + QByteArray::number(port) + '/';
    QByteArrayList encoded;
    for (const QString &component : m_components)
        encoded.append(QUrl::toPercentEncoding(component));
    url += encoded.join('/');
    if (m_folder && !m_components.isEmpty())
        url += '/';
    return url;
}

QString FtpUrl::toString() const
{
    QString text = QStringLiteral("ftp://") + m_host;
    if (m_port)
        text += QLatin1Char(':') + QString::number(*m_port);
    text += QLatin1Char('/') + m_components.join(QLatin1Char('/'));
    if (m_folder && !m_components.isEmpty())
        text += QLatin1Char('/');
    return text;
}
