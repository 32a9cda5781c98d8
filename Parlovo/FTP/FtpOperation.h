#pragma once

#include "Parlovo/FTP/FtpErrors.h"
#include "Parlovo/FTP/FtpUrl.h"
#include "Platform/QVXError.h"
#include "Platform/Result.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

typedef void CURL;
struct curl_slist;

// How long a transfer may take to connect and how long it may stand still
// (no answer, no data) before it fails with a time-out.
struct FtpTransferSettings
{
    std::chrono::milliseconds connectTimeout {std::chrono::seconds(20)};
    std::chrono::milliseconds idleTimeout {std::chrono::seconds(60)};
    // The most a listing, and a download kept in memory, may hold: whatever
    // can write to the box's storage decides how large they are. A larger one
    // fails; downloads into files have no such limit.
    qsizetype maxListingBytes = 16 * 1024 * 1024;
    qsizetype maxDataBytes = 64 * 1024 * 1024;
};

// One request to the box's storage with its own libcurl handle. Runs on the
// client's queue (or the caller's thread for a synchronous listing) and hands
// its callbacks to the client's thread, staying alive until they have run.
class FtpOperation : public std::enable_shared_from_this<FtpOperation>
{
public:
    // What the client gives every operation.
    struct Context
    {
        FtpTransferSettings settings;
        std::shared_ptr<const std::atomic_bool> cancelled;
        // Runs a callback on the client's thread; empty for a synchronous operation.
        std::function<void(std::function<void()>)> post;
    };

    virtual ~FtpOperation();
    FtpOperation(const FtpOperation &) = delete;
    FtpOperation &operator=(const FtpOperation &) = delete;

    int tag() const { return m_tag; }
    // libcurl's result of the last transfer.
    int curlErrorCode() const { return m_curlErrorCode; }

    // Runs the request and reports its results.
    virtual void main() = 0;

protected:
    FtpOperation(CURL *handle, const QString &password, int tag, Context context,
                 std::weak_ptr<const void> delegateLifetime);

    CURL *handle() const { return m_handle; }
    const FtpTransferSettings &settings() const { return m_context.settings; }
    bool isCancelled() const;

    // Login, time-outs and the safety options every transfer shares.
    void setCurlBasicSettings();
    // Points the handle at `url`: resolved through NetworkTargets and connected by
    // that address. Fails in QVXCurlDomain with libcurl's host code.
    VoidResult setTarget(const FtpUrl &url);
    // Runs the transfer and records its result.
    int perform();
    // Records the code of a failure found before any transfer ran.
    void recordStatus(int code) { m_curlErrorCode = code; }

    static QVXError errorForStatus(int code, const QString &urlString, const QString &detail = {});

    // Hands `call` to the client's thread; it runs only while the delegate lives.
    void performDelegate(std::function<void()> call);

private:
    CURL *m_handle;
    QString m_password;
    int m_tag;
    int m_curlErrorCode = 0;
    Context m_context;
    std::weak_ptr<const void> m_delegateLifetime;
    curl_slist *m_resolve = nullptr;
};
