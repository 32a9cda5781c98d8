#pragma once

#include <QString>
#include <QVariantMap>

class QVXFritzBox;

// What the application does for the box model that the model's core cannot:
// password panels and alerts (widgets) and notifications for other programs
// (the session bus). Every callback is optional.
class QVXFritzBoxDelegate
{
public:
    virtual ~QVXFritzBoxDelegate() = default;

    // On the main thread, only while the box allows UI.
    virtual void showBoxPasswordPanel(QVXFritzBox &box) { Q_UNUSED(box); }
    virtual void showStoragePasswordPanel(QVXFritzBox &box) { Q_UNUSED(box); }
    // A box with current firmware and no password: remind the user to protect it.
    virtual void remindForPassword(QVXFritzBox &box) { Q_UNUSED(box); }
    // The host changed to another box: panels for the old one go.
    virtual void closePasswordPanels(QVXFritzBox &box) { Q_UNUSED(box); }

    // A notification for the other programs of the user's session
    // (QVXFritzBoxMSNFound, QVXFritzBoxPortsFound), on the thread that set the records.
    virtual void postDistributedNotification(const QString &name, const QVariantMap &userInfo)
    {
        Q_UNUSED(name);
        Q_UNUSED(userInfo);
    }
};

// One analysis run of the box (type, firmware and, when the run is full, lines,
// ports and storage). The application plugs it in; the model runs it on a
// thread of its own when the update timer fires.
class QVXFritzBoxAnalysis
{
public:
    virtual ~QVXFritzBoxAnalysis() = default;

    // True when the box's type and firmware were found.
    virtual bool analyzeBox(QVXFritzBox &box) = 0;
};
