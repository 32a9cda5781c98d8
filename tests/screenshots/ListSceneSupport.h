#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QVXFritzBox;
class QVXFritzDataManager;
class SceneContext;

// What the scenes of the lists and of the main window share.
namespace ListSceneSupport {

// The box's model and the data manager of a scene, kept in that order.
QVXFritzDataManager &managerFor(SceneContext &context, const QString &fixture, const QString &password,
                                const QString &storagePassword = QString());
// The storage of a box on that firmware, as its analysis reports it, with its answering machines.
void offerStorage(QVXFritzBox &box, int firmware, const QVariantList &answeringMachines = {});
// An answering machine of the box's records.
QVariantMap machine(int index, const QString &name);

} // namespace ListSceneSupport
