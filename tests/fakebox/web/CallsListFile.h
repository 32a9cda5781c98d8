#pragma once

#include "tests/fakebox/web/WebcmCommand.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>

class FakeBoxFixture;

// The box's calls list as the CSV file of its web interface. As on the box,
// the file exists only once the calls page (var:pagename=foncalls) has been
// rendered: that writes it into the page's language folder, as
// "FRITZ!Box_Anrufliste.csv" for "de" and "FRITZ!Box_Calllist.csv" for any
// other language. Until then "getpage=../html/<language>/<file>" is 404.
// The bytes come from box.json "callsList" (`csvFile`, `contentType`) and are
// served as they stand.
class CallsListFile final : public WebcmCommand
{
public:
    // A box without "callsList" has an empty list: the CSV's two header lines.
    static Result<std::shared_ptr<CallsListFile>> create(const FakeBoxFixture &fixture);

    static QString fileNameForLanguage(const QString &language);

    std::optional<HttpResponse> carryOut(const WebcmForm &form, const WebcmInterface &webcm,
                                         WebcmRequest::Outcome &outcome) override;

    // Replaces what the file holds from now on (a BOM, another charset, an empty body).
    void setContent(const QByteArray &csv, const QByteArray &contentType);
    // The files the calls page has written so far ("de/FRITZ!Box_Anrufliste.csv").
    QStringList preparedFiles() const;

private:
    CallsListFile(QByteArray csv, QByteArray contentType);

    mutable QMutex m_mutex;
    QByteArray m_csv;
    QByteArray m_contentType;
    QSet<QString> m_prepared;
};
