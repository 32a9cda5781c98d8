#pragma once

#include "tests/fakebox/http/HttpServer.h"

class FakeBoxFixture;

// Serves the files below the fixture's "pages" folder by path, with a content
// type by extension and the fixture's "pageCharset" (none when it is empty).
HttpHandler staticPagesHandler(const FakeBoxFixture &fixture);
