/*
 * Prints the boxes a probe finds as CUPS device lines. list_devices first drops the records
 * without a usable host and then counts the rest, because that count decides how the model is
 * written. Host and type are stripped of quotes and control characters, since either could break
 * the quoted fields or the line.
 */
#include "wexmurefax/DeviceListing.h"

#include "wexmurefax/CapiInformation.h"
#include "wexmurefax/FaxRecordText.h"
#include "wexmurefax/StatusLines.h"

namespace DeviceListing {
namespace {

QString boxType(const QVariantMap &box)
{
    QString type = FaxRecordText::withoutControlCharacters(box.value(QVXFritzBoxTypeKey).toString());
    type.remove(QLatin1Char('"'));
    return type.simplified();
}

QString host(const QVariantMap &box)
{
    // The address stands in when the host name is missing or blank.
    QString name = box.value(QVXFritzBoxHostNameKey).toString();
    if (name.trimmed().isEmpty())
        name = box.value(QVXFritzBoxHostAddressKey).toString();
    name = FaxRecordText::withoutControlCharacters(name);
    name.remove(QLatin1Char('"'));
    name.remove(QLatin1Char(' '));
    return name;
}

QString model(const QVariantMap &box, bool onlyBox)
{
    const QString type = boxType(box);
    // With a single box "Alpha 70 v2" becomes "Alpha"; with several the full type is kept, which
    // helps to tell them apart.
    return onlyBox ? type.section(QLatin1Char(' '), 0, 0) : type;
}

} // namespace

QString listingLine(const QVariantMap &box, bool onlyBox)
{
    return QStringLiteral("direct wexmurefax://%1 \"parlovo %2\" \"parlovo %3\"")
        .arg(host(box), boxType(box), model(box, onlyBox));
}

void list_devices(CapiBoxProbe &probe, bool verbose, std::FILE *out, std::FILE *err)
{
    StatusLines::debug(QStringLiteral("Listing devices"));
    QVariantList boxes;
    for (const QVariant &answer : probe.detectBoxCAPI()) {
        const QVariantMap box = answer.toMap();
        if (!host(box).isEmpty())
            boxes.append(box);
    }
    const bool onlyBox = boxes.size() == 1;
    for (const QVariant &entry : std::as_const(boxes)) {
        const QVariantMap box = entry.toMap();
        std::fprintf(out, "%s\n", listingLine(box, onlyBox).toUtf8().constData());
        const QByteArray detected = QStringLiteral("detected %1 (%2)").arg(model(box, onlyBox), boxType(box)).toUtf8();
        if (verbose) {
            std::fprintf(out, "%s\n", detected.constData());
            // Flushed so that these lines come out before anything capiinfo writes to `err`.
            std::fflush(out);
            CapiInformation::capiinfo(host(box), out, err);
        } else {
            StatusLines::debug(QString::fromUtf8(detected));
        }
    }
    std::fflush(out);
}

} // namespace DeviceListing
