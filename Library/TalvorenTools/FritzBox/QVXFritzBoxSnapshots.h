#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"

#include <QDateTime>
#include <QString>

// The box model's state in small groups, each read whole under one lock: a
// caller that needs several of its values gets them from one moment.

// Which box it is and which firmware it runs, as an analysis finds it.
struct QVXFritzBoxIdentity
{
    int boxType = 0;
    int majorVersion = 0;
    int minorVersion = 0;
    QString modVersion;
    QString boxTypeString;
    QString tr064Serial;
};

// What the box offers the suite: lines, its storage, the classic phone book's format.
struct QVXFritzBoxCapabilities
{
    bool usePSTN = false;
    bool usePOTS = false;
    bool storageAccessEnabled = false;
    bool storageAnalyzed = false;
    bool hasStoragePassword = false;
    // The user's setting, not the box's: it outlives the box.
    bool dontUseStorage = false;
    bool newPhoneBookFormat = false;
};

// The web interface's session: how the box wants to be logged in to, and the session it gave.
struct QVXFritzBoxSessionState
{
    int loginType = QVXFritzBoxLoginTypeUnknown;
    QString sid;
    QString challenge;
    QDateTime lastAccess;
};
