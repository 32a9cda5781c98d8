// Reading the box's documents at the sizes a full box hands out: a phone book
// of 5,000 contacts and a calls list of 10,000 calls, each against a bare pass
// of libxml2's SAX parser with empty callbacks over the same document (the
// readers are to stay within 1.5 times of it); and writing the phone book
// back, unedited and with every contact edited (no slower than reading it).
// Reading is timed up to the finished records; freeing them later is timed
// on its own.
#include "Parlovo/TR064/FritzXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

QByteArray phoneBook(int contacts)
{
    QByteArray document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<phonebooks>\n<phonebook owner=\"1\" name=\"Telefonbuch\">\n"
                          "<timestamp>1394611200</timestamp>\n";
    for (int i = 0; i < contacts; ++i) {
        const QByteArray n = QByteArray::number(i);
        document += "<contact>\n<category>" + QByteArray::number(i % 7 == 0) + "</category>\n<person>\n<realName>Jürgen Müller "
                    + n + "</realName>\n</person>\n<uniqueid>" + n + "</uniqueid>\n<telephony nid=\"3\">\n"
                    "<services nid=\"1\"><email classifier=\"private\" id=\"0\">j" + n + "@example.com</email></services>\n"
                    "<number type=\"home\" prio=\"1\" id=\"0\" quickdial=\"**7" + QByteArray::number(i % 100) + "\" vanity=\"\">030"
                    + n + "</number>\n<number type=\"mobile\" prio=\"0\" id=\"1\">0171" + n + "</number>\n"
                    "<number type=\"work\" prio=\"0\" id=\"2\">089" + n + "</number>\n</telephony>\n"
                    "<setup><ringTone>2</ringTone><ringVolume>3</ringVolume></setup>\n<features doorphone=\"0\" />\n"
                    "<mod_time>1394611200</mod_time>\n</contact>\n";
    }
    return document + "</phonebook>\n</phonebooks>\n";
}

QByteArray callsList(int calls)
{
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<timestamp>1394629200</timestamp>\n";
    for (int i = 0; i < calls; ++i) {
        const QByteArray n = QByteArray::number(i);
        const bool outgoing = i % 3 == 0;
        document += "<Call>\n<Id>" + n + "</Id>\n<Type>" + (outgoing ? "3" : "1") + "</Type>\n"
                    "<Caller>" + (outgoing ? "SIP: 40999888" : "0171" + n) + "</Caller>\n"
                    "<Called>" + (outgoing ? "030" + n : "SIP: 40999888") + "</Called>\n"
                    "<CalledNumber>40999888</CalledNumber>\n<Name>Ärzte-Zentrum " + n + "</Name>\n<Numbertype>sip</Numbertype>\n"
                    "<Device>Mobilteil 1</Device>\n<Port>10</Port>\n<Date>12.03.14 14:03</Date>\n<Duration>0:05</Duration>\n"
                    "<Count></Count>\n<Path />\n</Call>\n";
    }
    return document + "</root>\n";
}

using Reader = Result<QVariantList> (*)(const QByteArray &);

// libxml2's SAX2 parser over the document, as the readers set it up, with callbacks that do nothing.
bool bareSaxPass(const QByteArray &document)
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                                const xmlChar **) {};
    handler.endElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *) {};
    handler.characters = [](void *, const xmlChar *, int) {};
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(document.constData(), static_cast<int>(document.size()));
    if (context->sax != reinterpret_cast<xmlSAXHandlerPtr>(&xmlDefaultSAXHandler))
        xmlFree(context->sax);
    context->sax = &handler;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    context->sax = nullptr;
    xmlFreeParserCtxt(context);
    return wellFormed;
}

void timeBarePass(benchmark::State &state, const QByteArray &document)
{
    xmlInitParser();
    for (auto _ : state) {
        if (!bareSaxPass(document))
            state.SkipWithError("document not well-formed");
    }
    state.counters["bytes"] = static_cast<double>(document.size());
}

void timeReading(benchmark::State &state, const QByteArray &document, Reader read)
{
    for (auto _ : state) {
        Result<QVariantList> records = read(document);
        state.PauseTiming();
        if (!records.ok() || records->size() != state.range(0))
            state.SkipWithError("document not read");
        if (records.ok())
            QVariantList(std::move(records).value()).clear();
        // The allocator sorts what was freed at its next large request: that
        // is freeing's work too, done here rather than in the next read.
        std::free(std::malloc(64 * 1024));
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(document.size());
}

void readPhoneBook(benchmark::State &state)
{
    timeReading(state, phoneBook(static_cast<int>(state.range(0))), &FritzXml::convertPhonebookFromXml);
}
BENCHMARK(readPhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

void barePassPhoneBook(benchmark::State &state)
{
    timeBarePass(state, phoneBook(static_cast<int>(state.range(0))));
}
BENCHMARK(barePassPhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

void readCallsList(benchmark::State &state)
{
    timeReading(state, callsList(static_cast<int>(state.range(0))), &FritzXml::convertCallsListFromXml);
}
BENCHMARK(readCallsList)->Arg(10000)->Unit(benchmark::kMillisecond);

void barePassCallsList(benchmark::State &state)
{
    timeBarePass(state, callsList(static_cast<int>(state.range(0))));
}
BENCHMARK(barePassCallsList)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading and freeing together, as a caller that drops the records at once sees it.
void readAndFreePhoneBook(benchmark::State &state)
{
    const QByteArray document = phoneBook(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FritzXml::convertPhonebookFromXml(document));
}
BENCHMARK(readAndFreePhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

void timeWriting(benchmark::State &state, const QVariantList &entries, const FritzXmlPhoneBookFrame &frame)
{
    for (auto _ : state) {
        const Result<QByteArray> document =
            FritzXml::convertPhonebookFromArray(entries, QStringLiteral("0"), QStringLiteral("Telefonbuch"), frame);
        if (!document.ok())
            state.SkipWithError("phone book not written");
        benchmark::DoNotOptimize(document);
    }
}

// As read: every contact is written as it came.
void writePhoneBook(benchmark::State &state)
{
    const Result<FritzXml::PhoneBookDocument> book = FritzXml::readPhonebookDocument(phoneBook(static_cast<int>(state.range(0))));
    if (!book.ok()) {
        state.SkipWithError("phone book not read");
        return;
    }
    timeWriting(state, book->entries, book->frame.value_or(FritzXmlPhoneBookFrame()));
}
BENCHMARK(writePhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

// Every contact with its name and a number changed.
void writeEditedPhoneBook(benchmark::State &state)
{
    const Result<FritzXml::PhoneBookDocument> book = FritzXml::readPhonebookDocument(phoneBook(static_cast<int>(state.range(0))));
    if (!book.ok()) {
        state.SkipWithError("phone book not read");
        return;
    }
    QVariantList entries = book->entries;
    for (QVariant &each : entries) {
        QVariantMap entry = each.toMap();
        entry.insert(QVXPhoneBookNameKey, entry.value(QVXPhoneBookNameKey).toString() + QStringLiteral(" (neu)"));
        QVariantMap mobile = entry.value(QVXPhoneBookLabelMobile).toMap();
        mobile.insert(QVXPhoneBookPhoneNumberKey, QStringLiteral("0160") + mobile.value(QVXPhoneBookPhoneNumberKey).toString());
        entry.insert(QVXPhoneBookLabelMobile, mobile);
        each = entry;
    }
    timeWriting(state, entries, book->frame.value_or(FritzXmlPhoneBookFrame()));
}
BENCHMARK(writeEditedPhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

// Entries the box has not seen: each contact written whole.
void writeNewPhoneBook(benchmark::State &state)
{
    const Result<QVariantList> read = FritzXml::convertPhonebookFromXml(phoneBook(static_cast<int>(state.range(0))));
    if (!read.ok()) {
        state.SkipWithError("phone book not read");
        return;
    }
    QVariantList entries = *read;
    for (QVariant &each : entries) {
        QVariantMap entry = each.toMap();
        entry.remove(QVXPhonebookContactSourceKey);
        each = entry;
    }
    timeWriting(state, entries, FritzXmlPhoneBookFrame());
}
BENCHMARK(writeNewPhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
