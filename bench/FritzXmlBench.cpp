// Reading the box's documents at the sizes a full box hands out: a phone book
// of 5,000 contacts (target under 50 ms) and a calls list of 10,000 calls
// (target under 100 ms); and writing the phone book back. Reading is timed up
// to the finished records; freeing them later is timed on its own.
#include "Parlovo/TR064/FritzXml.h"

#include <benchmark/benchmark.h>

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

void timeReading(benchmark::State &state, const QByteArray &document, Reader read)
{
    for (auto _ : state) {
        Result<QVariantList> records = read(document);
        state.PauseTiming();
        if (!records.ok() || records->size() != state.range(0))
            state.SkipWithError("document not read");
        if (records.ok())
            QVariantList(std::move(records).value()).clear();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(document.size());
}

void readPhoneBook(benchmark::State &state)
{
    timeReading(state, phoneBook(static_cast<int>(state.range(0))), &FritzXml::convertPhonebookFromXml);
}
BENCHMARK(readPhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

void readCallsList(benchmark::State &state)
{
    timeReading(state, callsList(static_cast<int>(state.range(0))), &FritzXml::convertCallsListFromXml);
}
BENCHMARK(readCallsList)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading and freeing together, as a caller that drops the records at once sees it.
void readAndFreePhoneBook(benchmark::State &state)
{
    const QByteArray document = phoneBook(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FritzXml::convertPhonebookFromXml(document));
}
BENCHMARK(readAndFreePhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

void writePhoneBook(benchmark::State &state)
{
    const Result<QVariantList> entries = FritzXml::convertPhonebookFromXml(phoneBook(static_cast<int>(state.range(0))));
    if (!entries.ok()) {
        state.SkipWithError("phone book not read");
        return;
    }
    for (auto _ : state) {
        const Result<QByteArray> document = FritzXml::convertPhonebookFromArray(*entries, QStringLiteral("0"), QStringLiteral("Telefonbuch"));
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(writePhoneBook)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
