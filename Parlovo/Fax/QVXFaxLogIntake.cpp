/*
 * Adds to a user's own copy of the fax log the lines of the shared log that are theirs and not yet
 * in it. copyUserLines() reads both files whole, keeps the lines already held in a set, picks the
 * others with isLineOf() and writes the copy anew. Running it again on unchanged files adds
 * nothing.
 */
#include "Parlovo/Fax/QVXFaxLogIntake.h"

#include "Platform/AtomicFile.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/FaxRecordText.h"

#include <QByteArrayView>
#include <QSet>

#include <cerrno>

namespace QVXFaxLogIntake {

namespace {

constexpr int userFieldIndex = 4;
constexpr int minimumSeparators = 5;  // more than 5 fields

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The file's contents; nothing when it does not exist.
Result<std::optional<QByteArray>> readIfPresent(const QString &path)
{
    Result<QByteArray> contents = BackendFiles::readRegularFile(path);
    if (contents.ok())
        return std::optional<QByteArray>(std::move(*contents));
    if (contents.error().is(QVXPOSIXErrorDomain, ENOENT))
        return std::optional<QByteArray>();
    return contents.error();
}

// The complete lines of a text, without their "\n"; what follows the last "\n" is still being written.
template <typename Visit>
void forEachCompleteLine(const QByteArray &text, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0; start = end + 1, end = text.indexOf('\n', start))
        visit(QByteArrayView(text).sliced(start, end - start));
}

} // namespace

bool isLineOf(QByteArrayView line, QByteArrayView userField)
{
    int separators = 0;
    qsizetype fieldStart = 0;
    bool userMatches = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!isBlank(line[i]))
            continue;
        // Each blank ends a field, so two in a row make an empty one. In "a b c d ann e" the fifth
        // blank closes field 4, ann, and settles the answer; "a b c d ann" has only four blanks
        // and is refused.
        if (separators == userFieldIndex)
            userMatches = line.sliced(fieldStart, i - fieldStart) == userField;
        ++separators;
        fieldStart = i + 1;
        if (separators >= minimumSeparators)
            return userMatches;
    }
    return false;
}

Result<int> copyUserLines(const QString &sharedLog, const QString &userCopy, const QString &accountName)
{
    const Result<std::optional<QByteArray>> shared = readIfPresent(sharedLog);
    if (!shared.ok())
        return shared.error();
    if (!*shared)
        return 0;
    const Result<std::optional<QByteArray>> own = readIfPresent(userCopy);
    if (!own.ok())
        return own.error();

    QByteArray copy = own->value_or(QByteArray());
    // Views into `copy`, which stays unchanged while they are used.
    QSet<QByteArrayView> held;
    held.reserve(copy.count('\n') + 1);
    forEachCompleteLine(copy, [&](QByteArrayView line) { held.insert(line); });
    // An unfinished last line counts as held, so the same line is not added a second time.
    const qsizetype lastEnd = copy.lastIndexOf('\n');
    if (lastEnd + 1 < copy.size())
        held.insert(QByteArrayView(copy).sliced(lastEnd + 1));

    const QByteArray userField = FaxRecordText::asOneWord(accountName).toUtf8();
    QByteArray added;
    int count = 0;
    forEachCompleteLine(**shared, [&](QByteArrayView line) {
        if (!isLineOf(line, userField) || held.contains(line))
            return;
        // A line that stands twice in the shared log is added once.
        held.insert(line);
        added.append(line);
        added.append('\n');
        ++count;
    });
    // With nothing new the copy is neither rewritten nor created.
    if (count == 0)
        return 0;
    // Emptied before the appends below, which may move the bytes of copy that the views point to.
    held.clear();
    // A copy whose last line lacks its end gets one before anything is added.
    if (!copy.isEmpty() && !copy.endsWith('\n'))
        copy.append('\n');
    copy.append(added);
    if (const VoidResult written = AtomicFile::write(userCopy, copy, 0600); !written.ok())
        return written.error();
    return count;
}

} // namespace QVXFaxLogIntake
