/*
 * Prepares a box model and a data manager for scenes that show lists, without running the box's
 * analysis. A scene first obtains its manager, then can describe the storage and answering
 * machines directly on the box. The context owns both objects, so the returned reference is good
 * only as long as the context keeps them.
 */
#include "tests/screenshots/ListSceneSupport.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "tests/screenshots/ScenePasswords.h"
#include "tests/screenshots/ScreenshotScene.h"

namespace ListSceneSupport {

QVXFritzDataManager &managerFor(SceneContext &context, const QString &fixture, const QString &password,
                                const QString &storagePassword)
{
    ScenePasswords::install(password, storagePassword);
    std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    box->setBoxHTTPHostName(context.box(fixture)->address().toString());
    // Marks the analysis as not due, since the scene supplies the results itself.
    box->setAnalysisDue(false);
    context.keep(box);
    return *context.keep(std::make_shared<QVXFritzDataManager>(box));
}

void offerStorage(QVXFritzBox &box, int firmware, const QVariantList &answeringMachines)
{
    // The firmware number packs both parts: 6083 gives major 6 and minor 83.
    box.setMajorVersion(firmware / 1000);
    box.setMinorVersion(firmware % 1000);
    box.setHasStoragePassword(true);
    // An empty list leaves the box's present machines alone instead of clearing them.
    if (!answeringMachines.isEmpty())
        box.setAvailableTAM(answeringMachines);
    box.setStorageAccessEnabled(true);
    box.setStorageAnalyzed(true);
}

// The index is stored twice, as text and as a number: index 1 gives "1" and 1.
QVariantMap machine(int index, const QString &name)
{
    return {{QVXFritzBoxTAMNameKey, name}, {QVXFritzBoxTAMIDKey, QString::number(index)}, {QVXFritzBoxTAMIDValueKey, index}};
}

} // namespace ListSceneSupport
