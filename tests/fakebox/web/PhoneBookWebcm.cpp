/*
 * Turns posted webcm forms into changes of the classic phone book and draws that book as an HTML
 * table. phoneBookCommand gathers the matching form fields into one Command, entryOfCommand builds
 * an entry from it, and the store checks the values and applies the change. carryOut joins these
 * steps and logs the result in the store, accepted or refused. The class holds nothing but the
 * shared store, so page shows what earlier commands left. The positions in its button ids count
 * from 0 in store order and may be stale after the next change.
 */
#include "tests/fakebox/web/PhoneBookWebcm.h"

#include "tests/fakebox/web/WebcmForm.h"

#include <QRegularExpression>

namespace {

HttpResponse refusal(const QString &why)
{
    return HttpResponse::content(why.toUtf8(), "text/plain; charset=utf-8", 500);
}

// An empty cell gets a no-break space, so it is never written without content; other text is
// escaped because names and numbers come from clients.
QString escaped(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("&#160;");
    return text.toHtmlEscaped();
}

// Holds what one form asks for. positions lists each distinct entry once, in order of appearance,
// but fields is one map for all of them, so it describes an entry properly only when there is a
// single position.
struct Command
{
    bool threeNumbers = false;
    bool isDelete = false;
    QList<int> positions;
    QMap<QString, QString> fields; // field below the entry -> value
};

std::optional<Command> phoneBookCommand(const WebcmForm &form)
{
    // The four patterns are anchored and exclude one another, so a field name fits one at most.
    // The digits also keep out the page's own "telcfg:settings/Phonebook/Entry/Count".
    static const QRegularExpression deleteThree(QStringLiteral("^telcfg:command/Phonebook/Entry(\\d+)$"));
    static const QRegularExpression deleteOne(QStringLiteral("^telcfg:command/HotDialEntry(\\d+)$"));
    static const QRegularExpression writeThree(QStringLiteral("^telcfg:settings/Phonebook/Entry(\\d+)/(.+)$"));
    static const QRegularExpression writeOne(QStringLiteral("^telcfg:settings/HotDialEntry(\\d+)/(.+)$"));
    std::optional<Command> command;
    for (const auto &[name, value] : form.fields()) {
        for (const QRegularExpression *pattern : {&deleteThree, &deleteOne, &writeThree, &writeOne}) {
            const QRegularExpressionMatch match = pattern->match(name);
            if (!match.hasMatch())
                continue;
            // Created at the first match, so a form without phone-book fields returns nothing
            // instead of an empty command.
            if (!command)
                command = Command();
            // Set anew on each match, so the last matching field decides the format and the kind
            // of command.
            command->threeNumbers = pattern == &deleteThree || pattern == &writeThree;
            command->isDelete = pattern == &deleteThree || pattern == &deleteOne;
            const int position = match.captured(1).toInt();
            if (!command->positions.contains(position))
                command->positions.append(position);
            // "telcfg:settings/Phonebook/Entry4/Number0/Code" gives position 4 and the key
            // "Number0/Code". A deletion has no field part, so its value goes under "command". If
            // a key repeats, the last value wins.
            command->fields.insert(command->isDelete ? QStringLiteral("command") : match.captured(2), value);
        }
    }
    return command;
}

// Asks for the presence of each field, not for content: an empty value passes here and is judged
// by the store in writeEntry.
Result<FakePhoneBookEntry> entryOfCommand(const Command &command)
{
    const QVXError incomplete(QStringLiteral("FakeBox"), 63, QStringLiteral("the command lacks fields of the entry"));
    FakePhoneBookEntry entry;
    auto field = [&command](const QString &name) { return command.fields.value(name); };
    auto has = [&command](const QString &name) { return command.fields.contains(name); };
    if (!command.threeNumbers) {
        for (const char *name : {"Code", "Vanity", "Number", "Name"}) {
            if (!has(QLatin1String(name)))
                return incomplete;
        }
        entry.name = field(QStringLiteral("Name"));
        // The one-number format marks an important entry by a leading "!".
        if (entry.name.startsWith(u'!')) {
            entry.important = true;
            // One mark is removed, so "!Anna" is stored as "Anna" and marked important. The mark
            // is gone before the store measures the name, so it does not use up length.
            entry.name.remove(0, 1);
        }
        // The type stays empty, as this format has no field for it.
        entry.numbers.append({QString(), field(QStringLiteral("Number")), field(QStringLiteral("Code")),
                              field(QStringLiteral("Vanity"))});
        return entry;
    }
    if (!has(QStringLiteral("Name")) || !has(QStringLiteral("Category")) || !has(QStringLiteral("DefaultNumber")))
        return incomplete;
    const QString category = field(QStringLiteral("Category"));
    // Category carries the important mark in this format, "1" for yes and "0" for no; a leading
    // "!" stays part of the name.
    if (category != QLatin1String("0") && category != QLatin1String("1"))
        return QVXError(QStringLiteral("FakeBox"), 63, QStringLiteral("category %1").arg(category));
    entry.name = field(QStringLiteral("Name"));
    entry.important = category == QLatin1String("1");
    entry.defaultNumber = field(QStringLiteral("DefaultNumber"));
    QStringList types;
    for (int i = 0; i < 3; ++i) {
        const QString prefix = QStringLiteral("Number%1/").arg(i);
        for (const char *name : {"Type", "Number", "Code", "Vanity"}) {
            if (!has(prefix + QLatin1String(name)))
                return incomplete;
        }
        const QString type = field(prefix + QStringLiteral("Type"));
        // Three slots, three permitted types and no repeats mean that each type occurs exactly
        // once, in whatever order the form has them. precedes relies on this when it looks up
        // codes by type.
        if (!QStringList{QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("mobile")}.contains(type) ||
            types.contains(type))
            return QVXError(QStringLiteral("FakeBox"), 63, QStringLiteral("number type %1").arg(type));
        types.append(type);
        entry.numbers.append({type, field(prefix + QStringLiteral("Number")), field(prefix + QStringLiteral("Code")),
                              field(prefix + QStringLiteral("Vanity"))});
    }
    return entry;
}

} // namespace

PhoneBookWebcm::PhoneBookWebcm(std::shared_ptr<PhoneBookStore> store) : m_store(std::move(store)) {}

std::optional<HttpResponse> PhoneBookWebcm::carryOut(const WebcmForm &form, const WebcmInterface &,
                                                     WebcmRequest::Outcome &outcome)
{
    const PhoneBookStore::Format format = m_store->classicFormat();
    // An empty return has three causes: no classic book, no phone-book field in the form, or a
    // command carried out. outcome is left untouched in all of them.
    if (format == PhoneBookStore::Format::None)
        return std::nullopt;
    const std::optional<Command> command = phoneBookCommand(form);
    if (!command)
        return std::nullopt;

    FakePhoneBookChange change;
    change.kind = command->isDelete ? FakePhoneBookChange::Kind::Delete : FakePhoneBookChange::Kind::Write;
    // With several entries the first one is logged; -1 would stand for none.
    change.position = command->positions.value(0, -1);
    VoidResult carried;
    // Tested before the fields are used, because values for different entries have been merged
    // into one map by then.
    if (command->positions.size() != 1) {
        carried = QVXError(QStringLiteral("FakeBox"), 63, QStringLiteral("one command, several entries"));
    } else if (command->threeNumbers != (format == PhoneBookStore::Format::ThreeNumbers)) {
        // A one-number command must not reach a three-number book or the reverse; the format is
        // fixed after load, so the value read above still holds.
        carried = QVXError(QStringLiteral("FakeBox"), 63, QStringLiteral("a command of the other phone-book format"));
    } else if (command->isDelete) {
        // Only the exact value "delete" removes the entry. The explicit VoidResult gives both
        // branches of the conditional the same type.
        carried = command->fields.value(QStringLiteral("command")) == QLatin1String("delete")
                      ? m_store->deleteEntry(change.position)
                      : VoidResult(QVXError(QStringLiteral("FakeBox"), 63, QStringLiteral("unknown entry command")));
    } else {
        const Result<FakePhoneBookEntry> entry = entryOfCommand(*command);
        carried = entry.ok() ? m_store->writeEntry(change.position, *entry) : VoidResult(entry.error());
    }
    change.accepted = carried.ok();
    if (!carried.ok())
        change.reason = carried.error().localizedDescription();
    // Logged after the attempt, so that accepted and reason are known, and before the return, so
    // that successes are logged too.
    m_store->recordChange(change);
    if (carried.ok())
        return std::nullopt;
    outcome = WebcmRequest::Outcome::Refused;
    return refusal(change.reason);
}

std::optional<QString> PhoneBookWebcm::page(const QString &pageName, const QString &language) const
{
    const PhoneBookStore::Format format = m_store->classicFormat();
    if (pageName != QLatin1String("fonbuch") || format == PhoneBookStore::Format::None)
        return std::nullopt;
    const bool threeNumbers = format == PhoneBookStore::Format::ThreeNumbers;
    // A copy, so the whole table is drawn from one state even if another thread writes meanwhile.
    const QList<FakePhoneBookEntry> entries = m_store->classicEntries();

    QString page = QStringLiteral(
        "<html><head><title>FRITZ!Box Telefonbuch</title></head><body>\n"
        "<form method=\"POST\" action=\"../cgi-bin/webcm\" id=\"uiPostForm\" name=\"uiPostForm\">\n"
        "<input type=\"hidden\" name=\"sid\" value=\"{{sid}}\" id=\"uiPostSid\" />\n");
    // The count is also the position at which a client writes a new entry.
    if (threeNumbers)
        page += QStringLiteral("<input type=\"hidden\" name=\"telcfg:settings/Phonebook/Entry/Count\" value=\"%1\" "
                               "id=\"uiPostEntryXCount\" />\n")
                    .arg(entries.size());
    page += QStringLiteral("</form>\n<table id=\"tList\">\n<tr><th class=\"c1\">Kurzwahl</th><th class=\"c2\">Vanity</th>"
                           "<th class=\"c3\">Rufnummer</th><th class=\"c4\">&#160;</th><th class=\"c5\">Name</th>"
                           "<th class=\"c6\">Wichtig</th>%1</tr>\n")
                .arg(threeNumbers ? QStringLiteral("<th class=\"c7\">Typ</th>") : QString());

    for (int position = 0; position < entries.size(); ++position) {
        const FakePhoneBookEntry &entry = entries.at(position);
        QList<FakePhoneNumber> shown;
        for (const FakePhoneNumber &number : entry.numbers) {
            if (!number.number.isEmpty())
                shown.append(number);
        }
        // An entry without a filled number still gets one blank row; otherwise its name and
        // buttons would be missing from the page.
        if (shown.isEmpty())
            shown.append(FakePhoneNumber());
        for (int row = 0; row < shown.size(); ++row) {
            const FakePhoneNumber &number = shown.at(row);
            page += QStringLiteral("<tr>");
            // Name and mark are written once and span the entry's rows: with home and mobile
            // filled and work empty, the first row has rowspan 2 and the second leaves these cells
            // out.
            if (row == 0) {
                const QString span = QString::number(shown.size());
                // All values go into one arg call, so a "%1" inside a name is not taken for a
                // place marker.
                page += QStringLiteral("<td class=\"c5\" rowspan=\"%1\">%2</td><td class=\"c6\" rowspan=\"%1\">%3</td>")
                            .arg(span, escaped(entry.name), entry.important ? QStringLiteral("X") : escaped(QString()));
            }
            // The prefixes exist on the page alone: code "05" is shown as "**705" and vanity
            // "ANNA" as "**8ANNA", while the store keeps the bare values. The test for empty
            // prevents a lone prefix.
            page += QStringLiteral("<td class=\"c1\">%1</td><td class=\"c2\">%2</td><td class=\"c3\">%3</td>")
                        .arg(escaped(number.code.isEmpty() ? QString() : QStringLiteral("**7") + number.code),
                             escaped(number.vanity.isEmpty() ? QString() : QStringLiteral("**8") + number.vanity),
                             escaped(number.number));
            if (threeNumbers)
                page += QStringLiteral("<td class=\"c7\">%1</td>").arg(escaped(m_store->label(number.type, language)));
            if (row == 0) {
                const QString span = QString::number(shown.size());
                // The ids carry the entry's position, not the row, so an entry with three rows
                // still has one edit and one delete button.
                page += QStringLiteral("<td class=\"c4\" rowspan=\"%1\"><img id=\"uiEdit%2\" src=\"/css/edit.gif\" alt=\"\" /></td>"
                                       "<td class=\"c4\" rowspan=\"%1\"><img id=\"uiDelete%2\" src=\"/css/delete.gif\" alt=\"\" /></td>")
                            .arg(span)
                            .arg(position);
            }
            page += QStringLiteral("</tr>\n");
        }
    }
    page += QStringLiteral("</table>\n</body></html>\n");
    return page;
}
