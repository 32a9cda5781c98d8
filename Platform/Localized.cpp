/*
 * Looks up texts by key and fills their placeholders. The first lookup loads the tables of the
 * known languages into one constant set, which is then read without a lock; only the chosen
 * language changes later, under a mutex. string() tries that language, then English, then returns
 * the key, and format() passes the result to fillPlaceholders(). A language whose tables fail to
 * load is logged and left out, so its lookups move on to the next step.
 */
#include "Platform/Localized.h"

#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

const QString LogTag = QStringLiteral("Localized");
const QString English = QStringLiteral("en");

// Reads the text once from front to back, so an object serves for one parse() only. Helpers report
// failure by their return value and, when they know the precise reason, leave it in m_fault, which
// takes precedence over the general "expected" message.
class TableParser
{
public:
    explicit TableParser(const QString &text) : m_text(text) {}

    Result<Localized::Table> parse()
    {
        Localized::Table table;
        while (skipBlanksAndComments()) {
            // Kept because a repeated key is noticed only after the semicolon, perhaps some lines
            // further down.
            const int line = m_line;
            std::optional<QString> key = quoted();
            if (!key)
                return fault(QStringLiteral("a quoted key"));
            // The result can be ignored: at the end of the text or in an unclosed comment, the
            // take() that follows fails and fault() picks the right message.
            skipBlanksAndComments();
            if (!take(QLatin1Char('=')))
                return fault(QStringLiteral("\"=\""));
            skipBlanksAndComments();
            std::optional<QString> value = quoted();
            if (!value)
                return fault(QStringLiteral("a quoted value"));
            skipBlanksAndComments();
            if (!take(QLatin1Char(';')))
                return fault(QStringLiteral("\";\""));
            if (table.contains(*key))
                return error(line, QStringLiteral("the key \"%1\" is repeated").arg(*key));
            table.insert(*key, *value);
        }
        // The loop also ends at an unclosed comment, which only m_fault tells from a proper end of
        // the text.
        if (m_fault)
            return *m_fault;
        return table;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, which equals none of the characters tested for, so
    // looking ahead needs no bounds check.
    QChar peek(int ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar(); }

    // Callers must have checked atEnd(). Newlines are counted here, so skipping them by moving
    // m_pos directly would make the reported lines wrong.
    QChar next()
    {
        const QChar c = m_text.at(m_pos++);
        if (c == QLatin1Char('\n'))
            ++m_line;
        return c;
    }

    bool take(QChar c)
    {
        if (atEnd() || peek() != c)
            return false;
        next();
        return true;
    }

    // False at the end of the text (or at an unterminated comment, noted as a fault).
    bool skipBlanksAndComments()
    {
        while (!atEnd()) {
            if (peek().isSpace()) {
                next();
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('/')) {
                while (!atEnd() && peek() != QLatin1Char('\n'))
                    next();
            } else if (peek() == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const int line = m_line;
                next();
                next();
                while (!atEnd() && !(peek() == QLatin1Char('*') && peek(1) == QLatin1Char('/')))
                    next();
                if (atEnd()) {
                    m_fault = error(line, QStringLiteral("a comment is not closed"));
                    return false;
                }
                next();
                next();
            } else {
                return true;
            }
        }
        return false;
    }

    // Without an opening quote it returns nothing and sets no fault, and the caller says what was
    // expected. Once the quote is open, a failure is noted with the line where the text began.
    std::optional<QString> quoted()
    {
        if (!take(QLatin1Char('"')))
            return std::nullopt;
        const int line = m_line;
        std::optional<QString> text = quotedRest();
        if (!text)
            m_fault = error(line, QStringLiteral("a quoted text is not closed or holds an unknown escape"));
        return text;
    }

    std::optional<QString> quotedRest()
    {
        QString result;
        while (!atEnd()) {
            const QChar c = next();
            if (c == QLatin1Char('"'))
                return result;
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar escaped = next();
            switch (escaped.unicode()) {
            case '"': case '\\': case '\'': result.append(escaped); break;
            case 'n': result.append(QLatin1Char('\n')); break;
            case 't': result.append(QLatin1Char('\t')); break;
            case 'r': result.append(QLatin1Char('\r')); break;
            case 'U': {
                bool ok = false;
                const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
                // Takes exactly four hex digits as one UTF-16 unit: \U00e9 gives é, and a
                // character beyond U+FFFF needs two escapes, one for each surrogate. The size test
                // refuses fewer digits at the very end of the text.
                if (!ok || m_text.mid(m_pos, 4).size() != 4)
                    return std::nullopt;
                m_pos += 4;
                result.append(QChar(char16_t(code)));
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    QVXError fault(const QString &expected)
    {
        if (m_fault)
            return *m_fault;
        return error(m_line, QStringLiteral("%1 expected").arg(expected));
    }

    static QVXError error(int line, const QString &what)
    {
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                        QStringLiteral("String table line %1: %2.").arg(line).arg(what));
    }

    const QString m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    std::optional<QVXError> m_fault;
};

struct Tables
{
    QHash<QString, Localized::Table> byLanguage;

    // A faulty language does not stop the others from loading.
    Tables()
    {
        for (const QString &language : Localized::languages()) {
            Result<Localized::Table> table = Localized::loadTable(language);
            if (table.ok())
                byLanguage.insert(language, std::move(table).value());
            else
                Log::error(LogTag, QStringLiteral("%1: %2").arg(language, table.error().localizedDescription()));
        }
    }
};

const Tables &tables()
{
    // C++ initialises this static once, on first use, and makes other threads wait meanwhile.
    // Nothing run during the load may call string(), as that would enter the same initialisation
    // again.
    static const Tables loaded;
    return loaded;
}

QMutex languageMutex;
// Guarded by languageMutex. Empty means not decided yet, and language() then asks the locale.
QString chosenLanguage;

QString languageOfLocale()
{
    const QStringList available = Localized::languages();
    for (const QString &tag : QLocale::system().uiLanguages()) {
        // Keeps only the language part: "de-AT" and "de_DE" both become "de". The tags come in the
        // user's order of preference, so the first one available wins.
        const QString language = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        if (available.contains(language))
            return language;
    }
    return English;
}

} // namespace

namespace Localized {

QStringList languages()
{
    // Adding a language here makes tables() load it, and setLanguage() and the locale choice
    // accept it.
    return {English, QStringLiteral("de")};
}

Result<Table> parseTable(const QByteArray &text)
{
    return TableParser(QString::fromUtf8(text)).parse();
}

// One bad file fails the whole language, so a partly merged table is never returned.
Result<Table> loadTable(const QString &language)
{
    // Each module ships its own table file, so the files of one language are merged; a key
    // defined in two of them is as much a fault as a key repeated in one.
    const QString folder = QStringLiteral(":/strings/%1.lproj").arg(language);
    // Sorting by name fixes the merge order, and with it which of two clashing files the message
    // names.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("No string table for \"%1\".").arg(language));
    Table merged;
    for (const QString &name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                            QStringLiteral("String table \"%1\" cannot be read.").arg(file.fileName()));
        Result<Table> table = parseTable(file.readAll());
        // The parser knows only line numbers, so the file name is put in front; domain and code
        // stay as they were.
        if (!table.ok())
            return QVXError(table.error().domain(), table.error().code(),
                            name + QStringLiteral(": ") + table.error().localizedDescription());
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            if (merged.contains(it.key()))
                return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                                QStringLiteral("%1: key \"%2\" is defined in another table too.")
                                    .arg(name, it.key()));
            merged.insert(it.key(), it.value());
        }
    }
    return merged;
}

QString language()
{
    QMutexLocker lock(&languageMutex);
    // The locale's answer is kept, so a later change of locale goes unnoticed until setLanguage()
    // clears it.
    if (chosenLanguage.isEmpty())
        chosenLanguage = languageOfLocale();
    return chosenLanguage;
}

void setLanguage(const QString &language)
{
    QMutexLocker lock(&languageMutex);
    // An unknown language is treated like an empty one: "fr" goes back to the locale's choice.
    chosenLanguage = languages().contains(language) ? language : QString();
}

QString string(const QString &key)
{
    const auto &byLanguage = tables().byLanguage;
    const QString current = language();
    for (const QString &candidate : {current, English}) {
        const auto table = byLanguage.constFind(candidate);
        if (table == byLanguage.cend())
            continue;
        const auto text = table->constFind(key);
        if (text != table->cend())
            return *text;
    }
    return key;
}

QString fillPlaceholders(const QString &text, const QStringList &arguments)
{
    // Group 1 is the optional position and group 2 the conversion. The conversion letter does not
    // format anything: whichever it is, the argument is inserted as the string it already is.
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+)\\$)?(@|l?[diu]|s|%)"));
    QString result;
    qsizetype last = 0;
    int nextArgument = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Pieces are copied from the original text and arguments are appended without being
        // scanned, so a "%@" inside an argument stays as it is.
        result.append(QStringView(text).mid(last, match.capturedStart() - last));
        last = match.capturedEnd();
        if (match.captured(2) == QLatin1String("%")) {
            result.append(QLatin1Char('%'));
            continue;
        }
        // Explicit positions count from 1 and do not advance nextArgument. With "%2$@ of %@" and
        // the arguments a and b, the first gives index 1 and the second index 0: "b of a".
        const int index = match.hasCaptured(1) ? match.captured(1).toInt() - 1 : nextArgument++;
        // A position without an argument, including %0$@ with its index of -1, leaves nothing in
        // the text.
        result.append(index >= 0 && index < arguments.size() ? arguments.at(index) : QString());
    }
    result.append(QStringView(text).mid(last));
    return result;
}

QString format(const QString &key, const QStringList &arguments)
{
    return fillPlaceholders(string(key), arguments);
}

} // namespace Localized
