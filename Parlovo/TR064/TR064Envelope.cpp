/*
 * Turns an action call into the UTF-8 bytes of its request, or into an error. build() checks each
 * piece before adding it to the text: names must pass isName() because they go into the tags
 * unescaped, while the service type and the values must pass XmlText::allowed() and are then
 * escaped. The text grows in one string, so a bad argument late in the list returns early and
 * drops what was put together so far.
 */
#include "Parlovo/TR064/TR064Envelope.h"

#include "Parlovo/TR064/TR064Errors.h"
#include "Platform/XmlText.h"

#include <algorithm>

namespace TR064Envelope {
namespace {

// Accepts ASCII letters, digits, "_", "-" and ".", a narrower set than XML's own. A colon is
// refused, so a name cannot bring a prefix: "NewIndex2" passes, "2nd" and "u:Get" do not. The
// empty test comes first because front() needs a character.
bool isName(const QString &name)
{
    if (name.isEmpty() || name.front().isDigit() || name.front() == u'-' || name.front() == u'.')
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'-' || c == u'.';
    });
}

enum class Place { Text, Attribute };

// A reader turns a raw CR into a line feed, and in an attribute's value also a
// line feed or a tab into a blank: those are written as references.
QString escaped(const QString &text, Place place = Place::Text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Input is read character by character and never read again after replacement, so the
        // ampersand of a reference just written is not escaped a second time.
        case '&': result += QLatin1String("&amp;"); break;
        case '<': result += QLatin1String("&lt;"); break;
        case '>': result += QLatin1String("&gt;"); break;
        case '"': result += QLatin1String("&quot;"); break;
        case '\r': result += QLatin1String("&#13;"); break;
        case '\n': result += place == Place::Attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\t': result += place == Place::Attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: result += c;
        }
    }
    return result;
}

} // namespace

Result<QByteArray> build(const QString &serviceType, const QString &action, const TR064Arguments &arguments)
{
    if (!isName(action))
        return tr064Error(QVXTR064ErrorBadArgument, QStringLiteral("\"%1\" is not an action name.").arg(action));
    // The service type is the action element's namespace, which XML does not allow to be empty.
    if (serviceType.isEmpty())
        return tr064Error(QVXTR064ErrorBadArgument, QStringLiteral("No service type for %1.").arg(action));
    if (!XmlText::allowed(serviceType))
        return tr064Error(QVXTR064ErrorBadArgument, QStringLiteral("The service type is not XML text."));

    QString text = QStringLiteral("<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"%1\" s:encodingStyle=\"%2\"><s:Body>")
                       .arg(envelopeNamespace, encodingNamespace);
    text += QStringLiteral("<u:%1 xmlns:u=\"%2\">").arg(action, escaped(serviceType, Place::Attribute));
    for (const auto &[name, value] : arguments) {
        if (!isName(name))
            return tr064Error(QVXTR064ErrorBadArgument, QStringLiteral("\"%1\" is not an argument name.").arg(name));
        if (!XmlText::allowed(value))
            return tr064Error(QVXTR064ErrorBadArgument,
                              QStringLiteral("The value of %1 holds a character XML cannot carry.").arg(name));
        // One arg() call with both texts fills the places in a single pass, so a "%1" inside a
        // value stays as it is; chained calls would replace it.
        text += QStringLiteral("<%1>%2</%1>").arg(name, escaped(value));
    }
    text += QStringLiteral("</u:%1></s:Body></s:Envelope>\r\n").arg(action);
    return text.toUtf8();
}

} // namespace TR064Envelope
