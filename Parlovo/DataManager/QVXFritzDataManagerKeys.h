#pragma once

#include <QString>

// The setting that marks the application's first run (registered YES by the
// application); the first fax and recording downloads of a first run are marked read.
inline const QString QVXFirstRunKey = QStringLiteral("QVXFirstRun");

// The log tag of the data manager ("ERROR <QVXFritzDataManager> ...").
inline const QString QVXFritzDataManagerLogTag = QStringLiteral("QVXFritzDataManager");

// Tags of the data manager's requests to the box's storage. The high four bits
// choose the handler; for the metadata of an answering machine the low four
// bits carry the machine's index.
enum QVXFtpTag : int {
    QVXFtpTagFaxListing = 0x10,     // listing of the fax folder
    QVXFtpTagFaxDownload = 0x20,    // received-fax PDFs
    QVXFtpTagFaxDelete = 0x30,      // deleting received faxes on the box
    QVXFtpTagTamConfig = 0x40,      // the answering machines' "config"
    QVXFtpTagTamMeta = 0x50,        // + index: the metadata file of one answering machine
    QVXFtpTagTamRecording = 0x60,   // recordings
};

constexpr int qvxFtpTagKind(int tag)
{
    return tag & 0xF0;
}
constexpr int qvxFtpTagIndex(int tag)
{
    return tag & 0x0F;
}
// The tag of the metadata of answering machine `index` (0 to 15).
constexpr int qvxFtpTagForTamMeta(int index)
{
    return QVXFtpTagTamMeta | (index & 0x0F);
}
