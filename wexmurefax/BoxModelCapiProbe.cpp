/*
 * Runs the library's CAPI probe with a type analysis made for this one call and turns a failure
 * into a debug line and an empty list, so the caller cannot tell a failed probe from one that
 * found no box.
 */
#include "wexmurefax/BoxModelCapiProbe.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxBackendTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "wexmurefax/StatusLines.h"

QVariantList BoxModelCapiProbe::detectBoxCAPI()
{
    const std::unique_ptr<QVXFritzBoxTypeAnalysis> typeAnalysis = makeBackendTypeAnalysis();
    const Result<QVariantList> boxes = QVXFritzBoxCapiProbe::detectBoxCAPI(*typeAnalysis);
    if (!boxes.ok()) {
        // Another program holds the probe's port: nothing can be listed this time.
        StatusLines::debug(QStringLiteral("CAPI probe impossible: %1").arg(boxes.error().localizedDescription()));
        return {};
    }
    return boxes.value();
}
