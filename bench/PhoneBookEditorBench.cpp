// The phone-book editor on TR-064 phone books of 2,000 entries in all: from the
// load notification, posted on the thread that loaded, to the all-books view
// shown with its row heights.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int Entries = 2000;

QVariantMap numberSlot(const QString &number)
{
    return {{QVXPhoneBookPhoneNumberKey, number}};
}

// Half the entries in each of two phone books, with one to three numbers.
QMap<QString, QVariantList> books()
{
    QMap<QString, QVariantList> result;
    for (int i = 0; i < Entries; ++i) {
        QVariantMap entry = QVXFritzBoxPhoneBookEntry::newEntry(true);
        entry.insert(QVXPhoneBookFritzIDKey, QString::number(i / 2));
        entry.insert(QVXPhoneBookNameKey, QStringLiteral("Kontakt %1").arg(i));
        entry.insert(QVXPhoneBookLabelHome, numberSlot(QStringLiteral("030%1").arg(1000000 + i)));
        if (i % 2)
            entry.insert(QVXPhoneBookLabelMobile, numberSlot(QStringLiteral("0170%1").arg(1000000 + i)));
        if (i % 3 == 0)
            entry.insert(QVXPhoneBookLabelWork, numberSlot(QStringLiteral("040%1").arg(1000000 + i)));
        result[i % 2 ? QStringLiteral("2") : QStringLiteral("0")].append(entry);
    }
    return result;
}

void BM_AllBooksShownAfterTheLoadNotification(benchmark::State &state)
{
    const std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    box->setAvailablePhonebooks(QVariantList{
        QVariantMap{{QVXContactPhonebookID, QStringLiteral("0")}, {QVXContactPhonebookIDValue, 0}, {QVXContactPhonebookName, QStringLiteral("Telefonbuch")}},
        QVariantMap{{QVXContactPhonebookID, QStringLiteral("2")}, {QVXContactPhonebookIDValue, 2}, {QVXContactPhonebookName, QStringLiteral("Firma")}}});
    box->setTr064Phonebook(books());
    const std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook = QVXFritzBoxPhoneBook::create(box);
    QWidget window;
    window.resize(1000, 700);
    // Made before the box is known as a TR-064 box, the editor asks the box for nothing.
    auto *editor = new PhoneBookController(phoneBook, &window);
    editor->resize(window.size());
    box->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    window.show();
    QCoreApplication::processEvents();

    bool shown = false;
    QObject::connect(editor->model(), &QAbstractItemModel::modelReset, [&] { shown = true; });
    for (auto _ : state) {
        shown = false;
        std::thread([&] { NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidLoadNotification, box.get()); }).join();
        while (!shown)
            QCoreApplication::processEvents();
        window.repaint();
    }
    if (editor->model()->rowCount() != Entries)
        state.SkipWithError(qPrintable(QStringLiteral("%1 entries shown").arg(editor->model()->rowCount())));
    // Entry 3 has three numbers, entry 2 one.
    else if (editor->table()->rowHeight(3) <= editor->table()->rowHeight(2))
        state.SkipWithError("the rows have no heights of their own");
}
BENCHMARK(BM_AllBooksShownAfterTheLoadNotification)->Unit(benchmark::kMillisecond);

} // namespace
