/*
 * Turns a request template into the escaped text of one box command. preparePostCommand works in a
 * fixed order: the caller's parameters, the model's menu page, language and file name, the login
 * fields, a search for placeholders still open, the logout fields, and last an escape of the whole
 * text. Caller values other than menu pages pass through formValue, which leaves no "$" in them,
 * so a later step cannot take a value for a placeholder. No state is kept between calls, and the
 * first failure returns an error in place of a partial command.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCommand.h"

#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"

namespace {

// These are matched as literal, case-sensitive text. A template that spells one differently, say
// "$MenuPage$", is not filled and fails in the search for unfilled placeholders.
const QString menuPageKey = QStringLiteral("$menuPage$");
const QString languageKey = QStringLiteral("$language$");
const QString fileNameKey = QStringLiteral("$fileName$");
const QString loginKey = QStringLiteral("$login$");
const QString logoutKey = QStringLiteral("$logout$");

// Placeholders the model fills itself; a caller's value for one of them would
// let outside text choose the session or the password fields.
bool isModelPlaceholder(const QString &key)
{
    // No step here fills "$sid$" or "$password$", and callers may not give them, so a template
    // that holds one of them ends in an error.
    static const QStringList reserved{languageKey, fileNameKey, loginKey, logoutKey, QStringLiteral("$sid$"),
                                      QStringLiteral("$password$")};
    return reserved.contains(key);
}

// Accepts "$", one or more ASCII letters or digits, and "$": "$toCall$" passes, "$$" is too short
// and "$to-Call$" fails on the hyphen. Both the caller's keys and the pieces unfilledPlaceholder
// cuts from the text are tested with it.
bool isDollarFramed(const QString &key)
{
    if (key.size() < 3 || !key.startsWith(u'$') || !key.endsWith(u'$'))
        return false;
    for (qsizetype i = 1; i < key.size() - 1; ++i) {
        // isLetterOrNumber is true for letters such as "ä" as well, hence the ASCII limit next to
        // it.
        const QChar c = key.at(i);
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// A placeholder no step has filled ("$toCall$" when the caller gave no number).
// Values cannot hold "$" any more: it was form-encoded.
QString unfilledPlaceholder(const QString &text)
{
    qsizetype start = text.indexOf(u'$');
    while (start >= 0) {
        const qsizetype end = text.indexOf(u'$', start + 1);
        if (end < 0)
            return {};
        const QString candidate = text.mid(start, end - start + 1);
        // The logout placeholder may still be open here, because preparePostCommand fills it only
        // after this search.
        if (isDollarFramed(candidate) && candidate != logoutKey)
            return candidate;
        // The closing "$" may open the next placeholder, so the search resumes on it, not behind
        // it. In "a$b=$sid$" the first pair "$b=$" is rejected for its "=", and its second "$"
        // then begins "$sid$".
        start = end;
    }
    return {};
}

QVXError notRepresentable(TextCodec::StringEncoding encoding)
{
    // The value itself stays out of the message: it may be a password.
    return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNotRepresentable,
                    QStringLiteral("The command holds characters that the box's encoding %1 cannot represent.")
                        .arg(TextCodec::nameForEncoding(encoding)));
}

// Names the key only; the rejected value stays out of the message.
QVXError badParameter(const QString &key)
{
    return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorBadParameter,
                    QStringLiteral("The parameter %1 cannot be given to a box command.").arg(key));
}

// Adds the session or the credentials. Without "$login$" in the text, "&sid=" is appended for an
// open or challenge login, and other login types leave the text unchanged. With "$login$", that
// placeholder becomes the password fields, the challenge response or the session id, depending on
// the login type and the parameters.
Result<QString> loginFields(const QString &text, const QVXFritzBoxParameters &parameters,
                            const QVXFritzBoxCommandContext &context)
{
    const TextCodec::StringEncoding encoding = context.encoding;
    const bool sessionCarried =
        context.loginType == QVXFritzBoxLoginTypeOpen || context.loginType == QVXFritzBoxLoginTypeChallenge;
    if (!text.contains(loginKey)) {
        if (!sessionCarried)
            return text;
        const Result<QString> sid = QVXFritzBoxCommand::formValue(context.sid, encoding);
        if (!sid.ok())
            return sid.error();
        return text + QStringLiteral("&sid=") + *sid;
    }

    QString fields;
    if (context.loginType == QVXFritzBoxLoginTypePassword) {
        // Without a password function, or with an empty password, the fields stay empty and
        // "$login$" is simply removed.
        const QString password = context.boxPassword ? context.boxPassword() : QString();
        if (!password.isEmpty()) {
            const Result<QString> encoded = QVXFritzBoxCommand::formValue(password, encoding);
            if (!encoded.ok())
                return encoded.error();
            fields = QStringLiteral("&login:command/password=") + *encoded + QStringLiteral("&var:loginDone=1");
        }
    } else if (context.loginType == QVXFritzBoxLoginTypeChallenge && parameters.contains(QVXFritzBoxResponseParameter)) {
        const Result<QString> response = QVXFritzBoxCommand::formValue(parameters.value(QVXFritzBoxResponseParameter), encoding);
        if (!response.ok())
            return response.error();
        fields = QStringLiteral("&login:command/response=") + *response;
    } else {
        // Reached by each login type other than password, and by a challenge login only when the
        // parameters hold no response.
        const Result<QString> sid = QVXFritzBoxCommand::formValue(context.sid, encoding);
        if (!sid.ok())
            return sid.error();
        fields = QStringLiteral("&sid=") + *sid;
    }
    QString filled = text;
    return filled.replace(loginKey, fields);
}

} // namespace

namespace QVXFritzBoxCommand {

Result<QString> formValue(const QString &value, TextCodec::StringEncoding encoding)
{
    const Result<QString> escaped = TextCodec::percentEscape(value, encoding, QByteArrayLiteral("-._*"));
    if (!escaped.ok())
        return notRepresentable(encoding);
    return *escaped;
}

Result<QString> preparePostCommand(const QString &commandTemplate, const QVXFritzBoxParameters &parameters,
                                   const QVXFritzBoxCommandContext &context)
{
    QString text = commandTemplate;
    // QMap hands out the keys in sorted order, so with several bad parameters the first one in
    // that order decides the error.
    for (auto parameter = parameters.cbegin(); parameter != parameters.cend(); ++parameter) {
        const QString &key = parameter.key();
        // The framing test protects the template: the replacement below is plain text, so a key
        // such as "sid" would overwrite the template's own field names.
        if (!isDollarFramed(key) || isModelPlaceholder(key))
            return badParameter(key);
        // The response is read only for a challenge login with "$login$" in the template; in other
        // cases it goes unused.
        if (key == QVXFritzBoxResponseParameter)
            continue; // goes into the login fields below
        if (key == menuPageKey) {
            // A menu-page fragment, inserted as it stands: only the box's own pages qualify.
            if (!QVXFritzBoxRequestTemplates::mainMenuPages().contains(parameter.value()))
                return badParameter(key);
            text.replace(key, parameter.value());
            continue;
        }
        const Result<QString> value = formValue(parameter.value(), context.encoding);
        if (!value.ok())
            return value.error();
        text.replace(key, *value);
    }
    // Has an effect only when the caller gave no menu page, as the placeholder is otherwise gone.
    // These three values go in without form encoding, and a "$language$" inside a menu page is
    // still filled because the page comes first.
    text.replace(menuPageKey, context.menuPage);
    text.replace(languageKey, context.language);
    text.replace(fileNameKey, context.callsListFilename);

    const Result<QString> withLogin = loginFields(text, parameters, context);
    if (!withLogin.ok())
        return withLogin.error();
    text = *withLogin;

    if (const QString missing = unfilledPlaceholder(text); !missing.isEmpty())
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorBadParameter,
                        QStringLiteral("The box command lacks its parameter %1.").arg(missing));

    // The logout fields carry the session id whatever the login type is.
    if (text.contains(logoutKey)) {
        const Result<QString> sid = formValue(context.sid, context.encoding);
        if (!sid.ok())
            return sid.error();
        text.replace(logoutKey, QStringLiteral("&sid=") + *sid + QStringLiteral("&security:command/logout=123"));
    }

    // Output of formValue is ASCII, so a failure here stems from text that skipped it: the
    // template, a menu page, the language or the file name.
    const Result<QString> escaped =
        QVXStringAdditions::stringByAddingPercentEscapes(text, context.encoding, QString(), QStringLiteral("+"));
    if (!escaped.ok())
        return notRepresentable(context.encoding);
    return *escaped;
}

} // namespace QVXFritzBoxCommand
