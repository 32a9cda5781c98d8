// The classic phone-book page, as the page loader's script reports it.
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPage.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<QVXFritzBoxPhoneBookPage> page = QVXFritzBoxPhoneBookPage::fromScriptResult(QString::fromUtf8(FuzzInput::bytes(data, size)));
    // A script result that is refused is a normal outcome and ends the run.
    if (!page.ok())
        return 0;
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(*page);
    // Rows may be left out of the entries, but no row may give more than its share: the entries
    // never outnumber the rows.
    FUZZ_CHECK(!contents.entries || contents.entries->size() <= contents.rowCount);
    return 0;
}
