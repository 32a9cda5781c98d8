#pragma once

#include "tests/fakebox/http/HttpServer.h"

class FakeBoxFixture;

// Answers given exactly as the fixture's "answers" list in box.json describes
// them (status, header fields, body, delay, authentication), for the edges of
// HTTP that real pages rarely show: charsets, slow, empty or huge answers.
// A malformed entry is reported when the box starts, not skipped.
Result<HttpHandler> cannedAnswersHandler(const FakeBoxFixture &fixture);
