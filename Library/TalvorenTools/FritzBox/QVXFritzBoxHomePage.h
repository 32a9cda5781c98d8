#pragma once

#include <QString>

#include <optional>

// What the box's home page tells about the box: its model name, its firmware,
// the language it is shown in, and whether it asks for the password instead.
namespace QVXFritzBoxHomePage {

// The model name: the text of the product table's cell, else the text in front
// of ", Firmware" or ", Labor".
std::optional<QString> modelName(const QString &page);

// "Firmware-Version 54.04.86" (or "Labor-Version", "Firmware version"): box
// type, major and minor version, and what follows on that line, trimmed.
struct Firmware
{
    int boxType = 0;
    int majorVersion = 0;
    int minorVersion = 0;
    QString modVersion;
};
std::optional<Firmware> firmware(const QString &page);

// The calls-list file of a page shown in `language`: "de" pages name
// "Telefonie", "en" pages "Telephony". Nothing when the page is not in that language.
std::optional<QString> callsListFilename(const QString &page, const QString &language);

// The page is the login form: it has the password field.
bool asksForPassword(const QString &page);

} // namespace QVXFritzBoxHomePage
