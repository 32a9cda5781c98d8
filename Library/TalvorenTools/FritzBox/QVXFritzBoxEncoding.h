#pragma once

#include "Library/TalvorenTools/URLLoading/URLResponse.h"
#include "Platform/TextCodec.h"

#include <QUrl>

#include <optional>

class QVXFritzBox;

// The character set the box's web server writes its pages in.
namespace QVXFritzBoxEncoding {

// The charset a response names; ISO Latin 1 when it names none or one that is
// not known (what the box's older web servers mean by that).
TextCodec::StringEncoding encodingOfResponse(const URLResponse &response);

// Asks the web server at `url` (HEAD, 15 s) and reads its charset as above;
// nothing when the server did not answer at all.
std::optional<TextCodec::StringEncoding> encodingOfURL(const QUrl &url);
// The same for the box's web server at its configured host and HTTP port.
std::optional<TextCodec::StringEncoding> encodingOfBox(QVXFritzBox &box);

} // namespace QVXFritzBoxEncoding
