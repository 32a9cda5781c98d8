/*
 * Answers phone book exports and imports posted as multipart forms, and records every request to
 * its path in the store, whatever became of it. A request passes in turn the method check, the
 * form parser, the login check and the lookup of the phone book id before the store is asked to
 * import or export. One record is filled along the way, and each return goes through answer(),
 * which hands it to the store. Both the store and the web interface are shared with the handler.
 */
#include "tests/fakebox/web/FirmwareCfg.h"

#include "tests/fakebox/web/MultipartForm.h"

namespace {

const char *const loginPage =
    "<html><head><title>FRITZ!Box</title></head><body>\n"
    "<form method=\"POST\" action=\"../cgi-bin/webcm\" id=\"uiPostForm\">\n"
    "<input type=\"hidden\" name=\"sid\" value=\"0000000000000000\" id=\"uiPostSid\">\n"
    "<input type=\"password\" name=\"login:command/password\" id=\"uiPostPassword\">\n"
    "</form></body></html>\n";

const char *const importedPage =
    "<html><head><title>FRITZ!Box</title></head><body><p>Das Telefonbuch wurde wiederhergestellt.</p></body></html>\n";

// Records before returning the response, so the store knows of the request before the client sees
// its answer. A new return path in the handler must use this too, or its request goes unrecorded.
HttpResponse answer(PhoneBookStore &store, FirmwareCfgRequest record, HttpResponse response)
{
    store.recordFirmwareCfgRequest(record);
    return response;
}

// With a password login the box knows clients by their peer address, so the sid's value is
// ignored; otherwise the sid must name a session. The caller demands a "sid" part in both cases.
bool admitted(WebcmInterface &webcm, const HttpRequest &request, const QString &sid)
{
    if (webcm.sessions().kind() == WebLoginKind::Password)
        return webcm.sessions().clientLoggedIn(request.peer);
    return webcm.sessions().useSession(sid);
}

} // namespace

HttpHandler firmwareCfgHandler(std::shared_ptr<PhoneBookStore> store, std::shared_ptr<WebcmInterface> webcm)
{
    return [store, webcm](const HttpRequest &request) -> std::optional<HttpResponse> {
        if (request.path != QLatin1String("/cgi-bin/firmwarecfg"))
            return std::nullopt;
        FirmwareCfgRequest record;
        if (request.method != "POST")
            return answer(*store, record, HttpResponse::content("method not allowed", "text/plain", 405));
        const Result<MultipartForm> form = MultipartForm::parse(request.header("Content-Type"), request.body);
        if (!form.ok())
            return answer(*store, record,
                          HttpResponse::content(form.error().localizedDescription().toUtf8(), "text/plain", 400));
        record.boundary = form->boundary();
        // Copied before the login check, so requests answered with the login page keep their
        // fields as well. A file's name goes under a key of its own, such as
        // "PhonebookImportFile.filename".
        for (const MultipartForm::Part &part : form->parts()) {
            record.fields.insert(part.name, QString::fromUtf8(part.data));
            if (part.fileName)
                record.fields.insert(part.name + QStringLiteral(".filename"), *part.fileName);
        }

        const MultipartForm::Part *sid = form->part(QStringLiteral("sid"));
        if (!sid || !admitted(*webcm, request, QString::fromUtf8(sid->data))) {
            record.outcome = FirmwareCfgRequest::Outcome::LoginPage;
            return answer(*store, record, HttpResponse::content(loginPage, "text/html; charset=utf-8"));
        }
        // Set in advance for the error returns below; only a completed import or export overwrites
        // it.
        record.outcome = FirmwareCfgRequest::Outcome::Refused;
        const MultipartForm::Part *phonebookId = form->part(QStringLiteral("PhonebookId"));
        if (!phonebookId)
            return answer(*store, record, HttpResponse::content("no PhonebookId", "text/plain", 400));
        const QString id = QString::fromUtf8(phonebookId->data);

        // Looked for first, so a form with both import and export parts is an import.
        if (const MultipartForm::Part *file = form->part(QStringLiteral("PhonebookImportFile"))) {
            // The type must match exactly: "text/xml; charset=utf-8" is refused.
            if (!file->fileName || file->contentType != "text/xml")
                return answer(*store, record, HttpResponse::content("the import is no text/xml file", "text/plain", 400));
            // The store gets record.lost to fill, so this must run before answer() is given its
            // copy of the record.
            if (const VoidResult imported = store->importDocument(id, file->data, &record.lost); !imported.ok())
                return answer(*store, record,
                              HttpResponse::content(imported.error().localizedDescription().toUtf8(), "text/plain", 400));
            record.outcome = FirmwareCfgRequest::Outcome::Imported;
            return answer(*store, record, HttpResponse::content(importedPage, "text/html; charset=utf-8"));
        }
        // Both parts must be present, but their values do not matter here.
        if (form->part(QStringLiteral("PhonebookExport")) && form->part(QStringLiteral("PhonebookExportName"))) {
            const std::optional<QByteArray> document = store->exportDocument(id);
            // An id the store has no document for gives 404, with the outcome still Refused.
            if (!document)
                return answer(*store, record, HttpResponse::notFound());
            record.outcome = FirmwareCfgRequest::Outcome::Exported;
            return answer(*store, record, HttpResponse::content(*document, "text/xml"));
        }
        return answer(*store, record, HttpResponse::content("neither export nor import", "text/plain", 400));
    };
}
