#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class UserDefaults;
struct QVXTaskResult;

inline const QString QVXFaxPrinterQueueName = QStringLiteral("parlovo_FRITZ_Box");
inline const QString QVXFaxPrinterScheme = QStringLiteral("wexmurefax://");
// The printing system's operation policy that makes job submission prove who prints.
inline const QString QVXFaxPrinterOperationPolicy = QStringLiteral("parlovo-fax");
// The printer description's modification date when the queue was last made or updated.
inline const QString QVXPPDModificationDateKey = QStringLiteral("PPDModificationDate");

// What a call did to the queue, and why it could not do more.
struct QVXFaxPrinterQueueOutcome
{
    enum class Action { None, Created, Updated };
    Action action = Action::None;
    // For the user, in their language; null when the queue is as it should be.
    QString problem;
};

// The printer queue that sends faxes: when box detection finds a box with
// remote CAPI, the queue "parlovo_FRITZ_Box" is made to exist, to send to that
// box and to use the installed printer description, through the printing
// system's own commands (lpstat, lpadmin) run as the user. Changing a queue is a
// printer administrator's right; a user without it is told so, and the next
// detection run tries again.
//
// Blocks for the commands: call it on the detection thread, one call at a time.
class QVXFaxPrinterQueue
{
public:
    static constexpr std::chrono::seconds LpstatTimeout{5};
    static constexpr std::chrono::seconds LpadminTimeout{30};
    static constexpr int MostBoxTypeCharacters = 64;
    static constexpr int MostHostNameCharacters = 253;

    // What is left empty is taken from Paths, the standard user defaults and the computer's name at each call.
    struct Options
    {
        QString lpstat;
        QString lpadmin;
        QString printerDescription;
        std::shared_ptr<UserDefaults> defaults;
        QString location;
        // Set when the application quits: a command still running is ended.
        const std::atomic<bool> *stop = nullptr;
    };

    QVXFaxPrinterQueue();
    explicit QVXFaxPrinterQueue(Options options);

    // The probe's answer record of the box (HOST_NAME, HOST_ADDRESS, BOX_TYPE).
    QVXFaxPrinterQueueOutcome enablePrinterQueueForBox(const QVariantMap &answer);

    // The host the queue's device URI names: the answer's name when it is a plain
    // host name, else its address; none when the answer has neither.
    static std::optional<QString> deviceHost(const QVariantMap &answer);
    static bool isPlainHostName(const QString &name);
    // "parlovo " and the box type without control characters, cut at 64 characters.
    static QString queueDescription(const QString &boxType);

    // The problem texts.
    static QString notInstalledProblem();
    static QString administratorProblem();
    static QString notRunningProblem();

private:
    struct Programs;
    Programs programs() const;
    QVXTaskResult lpstat(const Programs &programs, const QStringList &arguments) const;
    QVXFaxPrinterQueueOutcome create(const Programs &programs, const QString &host, const QString &boxType);
    QVXFaxPrinterQueueOutcome update(const Programs &programs, const QString &queue, const QString &host);
    // Runs lpadmin with the operation policy, or without it where the scheduler does not know it.
    QVXFaxPrinterQueueOutcome administer(const Programs &programs, QVXFaxPrinterQueueOutcome::Action action,
                                         const QStringList &arguments, const QString &done);
    std::optional<QDateTime> descriptionDate(const Programs &programs) const;
    static bool schedulerAnswers();
    QString failureProblem() const;

    Options m_options;
    bool m_toldNotInstalled = false;
    bool m_toldPolicyUnknown = false;
};
