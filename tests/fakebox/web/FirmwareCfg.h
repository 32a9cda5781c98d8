#pragma once

#include "tests/fakebox/http/HttpServer.h"
#include "tests/fakebox/web/PhoneBookStore.h"
#include "tests/fakebox/web/WebcmInterface.h"

#include <memory>

// /cgi-bin/firmwarecfg, the box's configuration-file service, as far as the
// phone books go: a multipart/form-data POST with a valid "sid" and
// "PhonebookId" that either asks for the export ("PhonebookExportName",
// "PhonebookExport": the document, text/xml) or carries the import
// ("PhonebookImportFile", a text/xml file: a page saying it was taken, or
// status 400 when the box refuses it). Without a valid session the answer is
// the login page; other methods 405, other bodies 400.
HttpHandler firmwareCfgHandler(std::shared_ptr<PhoneBookStore> store, std::shared_ptr<WebcmInterface> webcm);
