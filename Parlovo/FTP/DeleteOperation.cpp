/*
 * Deletes files of one FTP folder with a separate curl request per name, each carrying a DELE
 * command. A refused name is noted and the loop goes on, while a failed connection or login ends
 * the operation. The delegate then hears of success, or gets one error listing the refused names;
 * a cancellation noticed between two names ends the loop without a report.
 */
#include "Parlovo/FTP/DeleteOperation.h"

#include <curl/curl.h>

DeleteOperation::DeleteOperation(CURL *handle, const QStringList &filesToDelete, const QString &url,
                                 DeleteOperationProtocol *delegate, const QString &password, int tag,
                                 Context context)
    : FtpOperation(handle, password, tag, std::move(context),
                   delegate ? delegate->ftpDelegateLifetime() : std::weak_ptr<const void>()),
      m_filesToDelete(filesToDelete), m_url(url), m_delegate(delegate)
{
}

void DeleteOperation::main()
{
    setCurlBasicSettings();
    const Result<FtpUrl> parsed = FtpUrl::parse(m_url);
    if (!parsed.ok()) {
        fail(parsed.error());
        return;
    }
    const FtpUrl folder = parsed->asFolder();
    if (const VoidResult target = setTarget(folder); !target.ok()) {
        fail(target.error());
        return;
    }
    curl_easy_setopt(handle(), CURLOPT_UPLOAD, 0L);
    // No body is wanted: the requests are made only for their quote commands.
    curl_easy_setopt(handle(), CURLOPT_NOBODY, 1L);

    // libcurl sends quote commands before it changes into the URL's folder, so
    // each name goes with its path from the login folder.
    const QString prefix = folder.relativePath().isEmpty() ? QString() : folder.relativePath() + QLatin1Char('/');
    QStringList refused;
    int firstCode = CURLE_OK;
    QStringList details;
    for (const QString &name : std::as_const(m_filesToDelete)) {
        if (isCancelled())
            return;
        if (!isSafeFtpName(name)) {
            refused.append(name);
            details.append(QStringLiteral("\"%1\" is not a plain file name").arg(name));
            // The first refusal decides the code of the final error; later ones only add to the
            // details.
            if (firstCode == CURLE_OK)
                firstCode = CURLE_BAD_FUNCTION_ARGUMENT;
            continue;
        }
        // A folder path "a/b" and the name "c.txt" give "DELE a/b/c.txt".
        const QByteArray command = "DELE " + (prefix + name).toUtf8();
        curl_slist *commands = curl_slist_append(nullptr, command.constData());
        curl_easy_setopt(handle(), CURLOPT_QUOTE, commands);
        const int code = perform();
        // The handle is used again for the next name and keeps only a pointer to the list, so the
        // option is reset before the list is freed.
        curl_easy_setopt(handle(), CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(commands);
        if (code == CURLE_OK)
            continue;
        if (code != CURLE_QUOTE_ERROR) {
            // The connection or the login failed: the other names would fail alike.
            fail(errorForStatus(code, m_url));
            return;
        }
        long reply = 0;
        curl_easy_getinfo(handle(), CURLINFO_RESPONSE_CODE, &reply);
        refused.append(name);
        details.append(QStringLiteral("\"%1\" (the box answered %2)").arg(name).arg(reply));
        if (firstCode == CURLE_OK)
            firstCode = code;
    }
    if (!refused.isEmpty()) {
        QVXError error = errorForStatus(firstCode, m_url, details.join(QStringLiteral(", ")));
        // The error is rebuilt with the names added to its existing info, so what errorForStatus
        // put there is kept.
        QVariantMap info = error.userInfo();
        info.insert(QVXFtpRefusedFilesKey, refused);
        fail(QVXError(error.domain(), error.code(), error.localizedDescription(), info));
        return;
    }
    performDelegate([this] { m_delegate->deleteDidFinish(*this); });
}

void DeleteOperation::fail(const QVXError &error)
{
    // Only codes of the curl domain are curl statuses; a code from another domain would be misread
    // as one.
    if (error.domain() == QVXCurlDomain)
        recordStatus(error.code());
    performDelegate([this, error] { m_delegate->deleteDidFail(*this, error); });
}
