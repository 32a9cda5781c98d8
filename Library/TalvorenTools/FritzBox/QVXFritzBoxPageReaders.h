#pragma once

class QVXFritzBox;
class QVXWebPageSnapshot;

// What the box's configuration pages tell once their scripts have run, read
// element by element id and set on the box model: storage access, the
// fixed-network and internet-telephony lines, the telephone ports and devices,
// the answering machines. A page that lacks an element leaves the default
// (storage off, PSTN on, POTS off, no lines or ports of that kind); a row
// whose name or id is missing is skipped. Main thread (the records' observers
// are told there).
//
// Each reader answers whether the page is the one asked for: a page with none
// of the elements the reader looks for (another page the box answered with)
// changes nothing, is logged, and answers false.
namespace QVXFritzBoxPageReaders {

// USB storage page: FTP access switched on, and whether the storage has a password.
bool usbStorageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page);
// MSN page: the fixed-network line, analogue or ISDN, and its numbers.
bool pstnPageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page);
// SIP list page (the list, also when empty, counts as its element): the active
// internet-telephony accounts, after the fixed-network lines.
bool siplistPageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page);
// Devices page: the ports (analogue, ISDN, DECT, all devices), the lines with
// the default and withheld-number entries in front, the answering machines.
bool devicesPageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page);

} // namespace QVXFritzBoxPageReaders
