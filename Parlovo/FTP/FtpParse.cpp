/*
 * Recognises one line of an FTP listing in EPLF, UNIX, VMS or MS-DOS style and extracts its name,
 * type, size and time. ftpparse() picks the parser by the first byte, or by a semicolon in the
 * line, and each parser walks the fields from left to right. Names and ids are pointers into the
 * caller's line, neither copied nor terminated, so the line must outlive the result. Times without
 * a zone are counted as if they were UTC; for UNIX dates without a year, guessYear() finds one
 * from the server's present.
 */
#include "Parlovo/FTP/FtpParse.h"

#include "Platform/Clock.h"

#include <limits>

namespace {

constexpr qint64 secondsPerDay = 86400;
// A UNIX date without a year lies less than this before the server's present.
constexpr qint64 yearGuessWindow = 30240000; // 350 days

struct Number
{
    quint64 value = 0;
    bool wellFormed = false; // only digits, at least one
};

// The value of the leading digits, clamped at the largest 64-bit value; a
// field with other bytes is marked as not well formed.
Number decimal(const char *text, std::size_t length)
{
    Number number;
    number.wellFormed = length > 0;
    bool inDigits = true;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            number.wellFormed = false;
            inDigits = false;
            continue;
        }
        // Digits after a foreign byte no longer count: "12a34" gives 12, not well formed.
        if (!inDigits)
            continue;
        const quint64 digit = static_cast<quint64>(c - '0');
        constexpr quint64 limit = std::numeric_limits<quint64>::max();
        // The test is rearranged so that it can't overflow itself. For the value
        // 1844674407370955161, a digit 5 still gives exactly the largest 64-bit number, while a
        // digit 6 is clamped to it.
        number.value = number.value > (limit - digit) / 10 ? limit : number.value * 10 + digit;
    }
    return number;
}

qint64 signedValue(quint64 value)
{
    constexpr auto limit = static_cast<quint64>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(value > limit ? limit : value);
}

// A date or clock field; bounded so that absurd values cannot overflow the arithmetic.
qint64 dateField(const char *text, std::size_t length)
{
    // Even a year of 1000000 comes to only about 3.2e13 seconds, far inside the range of qint64.
    constexpr quint64 limit = 1000000;
    const quint64 value = decimal(text, length).value;
    return static_cast<qint64>(value > limit ? limit : value);
}

// Days from 1970-01-01 to the given day of the Gregorian calendar (month 0-11;
// days beyond the month's end simply run on).
qint64 daysFromCivil(qint64 year, int month, qint64 day)
{
    qint64 y = year;
    const int m = month + 1;
    // Years are counted from March, so that the leap day is the last day of a year; January and
    // February belong to the year before.
    if (m <= 2)
        --y;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days, and 719468 moves the origin to 1970. For 1970-01-01, y
    // is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 -
    // 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

qint64 dateToSeconds(qint64 year, int month, qint64 day)
{
    return daysFromCivil(year, month, day) * secondsPerDay;
}

// Rounds down to whole days before 1970 as well: -1 second is day -1, which gives 1969, where
// plain division would give day 0 and 1970.
qint64 yearOf(qint64 seconds)
{
    // Civil year of a day count (inverse of daysFromCivil, year only).
    const qint64 z = (seconds >= 0 ? seconds / secondsPerDay : (seconds - secondsPerDay + 1) / secondsPerDay) + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthPrime = (5 * dayOfYear + 2) / 153;
    // monthPrime counts from March as 0, so 10 and 11 are January and February of the next civil
    // year.
    return yearOfEra + era * 400 + (monthPrime >= 10 ? 1 : 0);
}

// Gives the first year, starting with the one before the server's, that puts the date less than
// 350 days before serverNow. On 2024-01-10 that bound is 2023-01-25: "Dec 31" becomes 2023, "Jan
// 5" becomes 2024, and "Jan 20" also becomes 2024, ten days ahead of the server.
qint64 guessYear(int month, qint64 day, qint64 secondsInDay, qint64 serverNow)
{
    const qint64 first = yearOf(serverNow) - 1;
    for (qint64 year = first; year < first + 100; ++year) {
        if (dateToSeconds(year, month, day) + secondsInDay > serverNow - yearGuessWindow)
            return year;
    }
    return first + 100;
}

// A month field: exactly three letters, each that month's letter in either case.
int monthIndex(const char *text, std::size_t length)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (length != 3)
        return -1;
    for (int i = 0; i < 12; ++i) {
        bool match = true;
        for (int j = 0; j < 3 && match; ++j) {
            const char lower = months[i][j];
            const char upper = static_cast<char>(lower - 'a' + 'A');
            match = text[j] == lower || text[j] == upper;
        }
        if (match)
            return i;
    }
    return -1;
}

// "+" facts "," ... TAB name
bool parseEplf(FtpParseResult &result, const char *line, std::size_t length)
{
    std::size_t factStart = 1;
    for (std::size_t j = 1; j < length; ++j) {
        // The first tab ends the facts, and everything after it is the name, commas included.
        // "+r,s280,\tnotes.txt" gives a file of 280 bytes named "notes.txt". A fact counts only
        // once a comma closes it.
        if (line[j] == '\t') {
            result.name = line + j + 1;
            result.nameLength = length - j - 1;
            return true;
        }
        if (line[j] != ',')
            continue;
        const char *fact = line + factStart;
        const std::size_t factLength = j - factStart;
        factStart = j + 1;
        if (factLength == 0)
            continue;
        switch (fact[0]) {
        case '/':
            result.mayBeFolder = true;
            break;
        case 'r':
            result.mayBeFile = true;
            break;
        case 's': {
            result.sizeKind = FtpSizeKind::Bytes;
            result.size = decimal(fact + 1, factLength - 1).value;
            break;
        }
        case 'm':
            result.timeKind = FtpTimeKind::Absolute;
            result.time = signedValue(decimal(fact + 1, factLength - 1).value);
            break;
        case 'i':
            result.idKind = FtpIdKind::Unique;
            result.id = fact + 1;
            result.idLength = factLength - 1;
            break;
        default:
            break;
        }
    }
    // Without a tab there is no name, so the line is no entry, even though facts may already be in
    // `result`.
    return false;
}

bool parseUnix(FtpParseResult &result, const char *line, std::size_t length, qint64 serverNow)
{
    switch (line[0]) {
    case 'd':
        result.mayBeFolder = true;
        break;
    case '-':
        result.mayBeFile = true;
        break;
    case 'l':
        // The line doesn't tell what the link leads to, so both stay possible.
        result.mayBeFolder = true;
        result.mayBeFile = true;
        break;
    default: // b, c, p, s: neither
        break;
    }

    // The number of the field expected next. In "-rw-r--r-- 1 root wheel 1803 Mar 5 2021 a.txt",
    // "wheel" is tried as the size in state 4, "1803" replaces it in state 5, and "Mar" moves on
    // to state 6. Without a group, "1803" is already read in state 4 and "Mar" follows at once.
    int state = 1;
    int month = 0;
    qint64 day = 0;
    Number size;
    std::size_t pos = 0;
    while (pos < length) {
        const std::size_t start = pos;
        while (pos < length && line[pos] != ' ')
            ++pos;
        const char *field = line + start;
        const std::size_t fieldLength = pos - start;

        switch (state) {
        case 1: // permissions
            state = 2;
            break;
        case 2: // link count, or NetPresenz's "folder"
            state = (fieldLength == 6 && field[0] == 'f') ? 4 : 3;
            break;
        case 3: // owner
            state = 4;
            break;
        case 4: // size, or the group when a size follows
            size = decimal(field, fieldLength);
            state = 5;
            break;
        case 5:
            if (const int index = monthIndex(field, fieldLength); index >= 0) {
                month = index;
                state = 6;
            } else {
                // The state stays at 5, so the last field before the month is the one that counts
                // as the size.
                size = decimal(field, fieldLength);
            }
            break;
        case 6:
            day = dateField(field, fieldLength);
            state = 7;
            break;
        case 7: {
            // The third date field is either a clock time, "9:05" or "14:07", or a year. A clock
            // time means the year is missing and has to be guessed.
            const bool shortClock = fieldLength == 4 && field[1] == ':';
            const bool longClock = fieldLength == 5 && field[2] == ':';
            if (shortClock || longClock) {
                const std::size_t hourLength = shortClock ? 1 : 2;
                const qint64 hour = dateField(field, hourLength);
                const qint64 minute = dateField(field + hourLength + 1, 2);
                const qint64 secondsInDay = hour * 3600 + minute * 60;
                result.timeKind = FtpTimeKind::ServerMinute;
                result.time = dateToSeconds(guessYear(month, day, secondsInDay, serverNow), month, day) + secondsInDay;
            } else if (fieldLength < 4) {
                return false;
            } else {
                result.timeKind = FtpTimeKind::ServerDay;
                result.time = dateToSeconds(dateField(field, fieldLength), month, day);
            }
            if (pos >= length)
                return false; // no name after the date
            // Skips exactly one blank, so further blanks at the start stay part of the name.
            result.name = line + pos + 1;
            result.nameLength = length - pos - 1;
            // A field that isn't purely digits sets no size, rather than a wrong one.
            if (size.wellFormed) {
                result.sizeKind = FtpSizeKind::Bytes;
                result.size = size.value;
            }
            if (line[0] == 'l') {
                // Cuts the link's target off at the first arrow: "lib -> /usr/lib" leaves "lib".
                for (std::size_t i = 0; i + 4 <= result.nameLength; ++i) {
                    if (result.name[i] == ' ' && result.name[i + 1] == '-' && result.name[i + 2] == '>'
                        && result.name[i + 3] == ' ') {
                        result.nameLength = i;
                        break;
                    }
                }
            }
            // NetWare pads the name with blanks.
            if ((line[1] == ' ' || line[1] == '[') && result.nameLength >= 4 && result.name[0] == ' '
                && result.name[1] == ' ' && result.name[2] == ' ') {
                result.name += 3;
                result.nameLength -= 3;
            }
            return true;
        }
        default:
            return false;
        }
        // A run of blanks separates fields just like a single one.
        while (pos < length && line[pos] == ' ')
            ++pos;
    }
    return false;
}

// A cursor over the rest of a line; every step fails once the line runs out.
class Cursor
{
public:
    Cursor(const char *line, std::size_t length, std::size_t pos) : m_line(line), m_length(length), m_pos(pos) {}

    bool atEnd() const { return m_pos >= m_length; }
    std::size_t pos() const { return m_pos; }
    // Reads without a bounds check, so call it only when atEnd() is false or right after a
    // fieldUntil() that succeeded.
    char peek() const { return m_line[m_pos]; }
    void advance() { ++m_pos; }

    // Moves past bytes until one of `stops` (or the end); gives the bytes passed.
    std::size_t skipUntil(const char *stops)
    {
        const std::size_t start = m_pos;
        while (!atEnd() && !isOneOf(peek(), stops))
            ++m_pos;
        return m_pos - start;
    }
    void skipWhile(char c)
    {
        while (!atEnd() && peek() == c)
            ++m_pos;
    }
    const char *at(std::size_t pos) const { return m_line + pos; }

    // The bytes up to one of `stops`, which must come before the line ends.
    bool fieldUntil(const char *stops, const char *&text, std::size_t &length)
    {
        text = m_line + m_pos;
        length = skipUntil(stops);
        // On success the cursor rests on the stop byte itself, not behind it; callers step over it
        // with skipWhile() or advance().
        return !atEnd();
    }
    bool numberUntil(const char *stops, qint64 &value)
    {
        const char *text = nullptr;
        std::size_t length = 0;
        if (!fieldUntil(stops, text, length))
            return false;
        value = dateField(text, length);
        return true;
    }

private:
    static bool isOneOf(char c, const char *set)
    {
        for (; *set; ++set) {
            if (c == *set)
                return true;
        }
        return false;
    }

    const char *m_line;
    std::size_t m_length;
    std::size_t m_pos;
};

// NAME.EXT;VERSION  BLOCKS  DD-MON-YYYY HH:MM[:SS] ...
bool parseVms(FtpParseResult &result, const char *line, std::size_t length)
{
    std::size_t semicolon = 0;
    // Has no end check: ftpparse() calls this only for lines that contain a semicolon.
    while (line[semicolon] != ';')
        ++semicolon;
    result.name = line;
    result.nameLength = semicolon;
    // Folders are listed as files ending in ".DIR": "DOCS.DIR;1" has its semicolon at 8 and
    // becomes the folder "DOCS". At least one byte must remain in front of the ending.
    if (semicolon >= 5 && line[semicolon - 4] == '.' && line[semicolon - 3] == 'D' && line[semicolon - 2] == 'I'
        && line[semicolon - 1] == 'R') {
        result.nameLength -= 4;
        result.mayBeFolder = true;
    } else {
        result.mayBeFile = true;
    }

    Cursor cursor(line, length, semicolon);
    cursor.skipUntil(" ");
    cursor.skipWhile(' ');
    // Stepped over without setting a size, as blocks are not bytes.
    cursor.skipUntil(" "); // the size in blocks
    cursor.skipWhile(' ');
    if (cursor.atEnd())
        return false;

    qint64 day = 0;
    qint64 year = 0;
    qint64 hour = 0;
    qint64 minute = 0;
    const char *monthText = nullptr;
    std::size_t monthLength = 0;
    if (!cursor.numberUntil("-", day))
        return false;
    cursor.skipWhile('-');
    if (!cursor.fieldUntil("-", monthText, monthLength))
        return false;
    const int month = monthIndex(monthText, monthLength);
    if (month < 0)
        return false;
    cursor.skipWhile('-');
    if (!cursor.numberUntil(" ", year))
        return false;
    cursor.skipWhile(' ');
    if (!cursor.numberUntil(":", hour))
        return false;
    cursor.skipWhile(':');
    // The minute may end at a colon or a blank; seconds after it are ignored.
    if (!cursor.numberUntil(": ", minute))
        return false;

    result.timeKind = FtpTimeKind::ServerMinute;
    result.time = dateToSeconds(year, month, day) + hour * 3600 + minute * 60;
    return true;
}

// MM-DD-YY  HH:MM(AM|PM)  (<DIR>|SIZE)  NAME
bool parseMsDos(FtpParseResult &result, const char *line, std::size_t length)
{
    Cursor cursor(line, length, 0);
    qint64 month = 0;
    qint64 day = 0;
    qint64 year = 0;
    qint64 hour = 0;
    qint64 minute = 0;
    if (!cursor.numberUntil("-", month))
        return false;
    cursor.skipWhile('-');
    if (!cursor.numberUntil("-", day))
        return false;
    cursor.skipWhile('-');
    if (!cursor.numberUntil(" ", year))
        return false;
    // Two-digit years below 50 belong to the 2000s: 21 gives 2021 and 99 gives 1999. Three digits
    // count from 1900, so 121 is 2021 too, and four digits stay as they are.
    if (year < 50)
        year += 2000;
    else if (year < 1000)
        year += 1900;
    cursor.skipWhile(' ');
    if (!cursor.numberUntil(":", hour))
        return false;
    cursor.skipWhile(':');
    // Needs an "A" or "P" after the minute, so a line with a 24-hour clock is turned down.
    if (!cursor.numberUntil("AP", minute))
        return false;
    // 12 is the zeroth hour of its half day: 12:30AM becomes 0:30, and 12:30PM becomes 0 + 12, so
    // 12:30.
    if (hour == 12)
        hour = 0;
    if (cursor.peek() == 'P')
        hour += 12;
    cursor.advance();
    if (cursor.atEnd())
        return false;
    if (cursor.peek() == 'M')
        cursor.advance();

    cursor.skipWhile(' ');
    if (cursor.atEnd())
        return false;
    if (cursor.peek() == '<') {
        result.mayBeFolder = true;
        cursor.skipUntil(" ");
    } else {
        const char *size = cursor.at(cursor.pos());
        const std::size_t sizeLength = cursor.skipUntil(" ");
        result.sizeKind = FtpSizeKind::Bytes;
        result.size = decimal(size, sizeLength).value;
        result.mayBeFile = true;
    }
    cursor.skipWhile(' ');
    if (cursor.atEnd())
        return false;

    // The name runs to the end of the line and may contain blanks.
    result.name = cursor.at(cursor.pos());
    result.nameLength = length - cursor.pos();
    result.timeKind = FtpTimeKind::ServerMinute;
    // A month of 0 or beyond 12 runs on into the neighbouring years, like every other unchecked field.
    const qint64 monthsFromJanuary = month - 1;
    // Month 0 gives -1 month from January and a carry of -1, so December of the year before; month
    // 13 gives 12 and a carry of 1, so January of the next year.
    const qint64 carriedYears = monthsFromJanuary >= 0 ? monthsFromJanuary / 12 : -1;
    result.time = dateToSeconds(year + carriedYears, static_cast<int>(monthsFromJanuary - carriedYears * 12), day)
        + hour * 3600 + minute * 60;
    return true;
}

bool containsByte(const char *line, std::size_t length, char c)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] == c)
            return true;
    }
    return false;
}

} // namespace

bool ftpparse(FtpParseResult &result, const char *line, std::size_t length, qint64 serverNow)
{
    // Clears what an earlier line left behind. When the answer is false, `result` may be partly
    // filled and must not be used.
    result = FtpParseResult();
    // parseUnix() reads the second byte unchecked and relies on this minimum.
    if (length < 2)
        return false;
    switch (line[0]) {
    case '+':
        return parseEplf(result, line, length);
    case 'b':
    case 'c':
    case 'd':
    case 'l':
    case 'p':
    case 's':
    case '-':
        return parseUnix(result, line, length, serverNow);
    default:
        break;
    }
    // Tested before the leading digit because a VMS file name may start with a digit, too.
    if (containsByte(line, length, ';'))
        return parseVms(result, line, length);
    if (line[0] >= '0' && line[0] <= '9')
        return parseMsDos(result, line, length);
    return false;
}

bool ftpparse(FtpParseResult &result, const char *line, std::size_t length)
{
    return ftpparse(result, line, length, localWallClockSeconds());
}

// The local clock reading as if it were UTC: 12:00 UTC in a zone two hours ahead gives the seconds
// of 14:00. This matches how listing times are counted, so guessYear() compares like with like.
qint64 localWallClockSeconds()
{
    const QDateTime now = Clock::current()->now().toLocalTime();
    return now.toSecsSinceEpoch() + now.offsetFromUtc();
}
