#pragma once

#include "Platform/QVXError.h"

#include <QString>
#include <QVariantList>

#include <functional>

// A question for the user, its texts localized by the call manager.
struct QVXCallManagerQuestion
{
    QString message;
    QString informativeText;
    QString defaultButton;
    QString alternateButton;
};

// A notice with a "do not show again" check box.
struct QVXCallManagerReminder
{
    QString message;
    QString informativeText;
    QString button;
    QString suppressionText;
};

// What the call manager asks of the dial panel. The manager keeps the state
// itself (tokens, line, port, caller-ID suppression, the options box), so it
// dials from URLs, D-Bus and scripts without any panel; every method here does
// nothing by default. All calls come on the main thread; the panel talks back
// through the manager's setters and actions (setTokenArray, setMSN, setCallPort,
// setShowOptions, startCall, cancelCall, panelDidClose).
class QVXCallManagerPanel
{
public:
    virtual ~QVXCallManagerPanel() = default;

    // Shows the panel, made on first use, and gives it the keyboard focus.
    virtual void orderFront() {}

    // The manager's tokens changed: none, or one token, either a text (a number)
    // or a person token (a record with "phoneNumber" and "displayString", see the
    // dial panel). `note` is empty, or one line saying why the number waits for the
    // user's Dial (a number from outside with "*" or "#").
    virtual void showTokens(const QVariantList &tokens, const QString &note)
    {
        Q_UNUSED(tokens);
        Q_UNUSED(note);
    }

    // "Use number without '(0)'?": ask window-modally and call `answer` once with
    // true for "Without (0)" (the default button), false for "With (0)". A question
    // never answered changes nothing; neither answer dials.
    virtual void askUseNumberWithoutZero(const QVXCallManagerQuestion &question, std::function<void(bool withoutZero)> answer)
    {
        Q_UNUSED(question);
        Q_UNUSED(answer);
    }

    // The reminder that suppressing the own number does not work on every line,
    // shown once the user chose that line; `done(true)` when "do not show again" was checked.
    virtual void remindCLIRProblems(const QVXCallManagerReminder &reminder, std::function<void(bool doNotShowAgain)> done)
    {
        Q_UNUSED(reminder);
        Q_UNUSED(done);
    }

    // Nothing can be dialled (no telephone port, no number).
    virtual void beep() {}

    // The box did not dial what was asked (refused, not reachable, no session); the
    // manager has left the dialling state and logged the reason.
    virtual void dialFailed(const QVXError &error) { Q_UNUSED(error); }
};
