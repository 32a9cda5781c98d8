#pragma once

#include <memory>

class QVXFritzBox;
class QVXFritzCallManager;

// Where the scripting commands find the application's box model and call manager
// (the application delegate); either may be missing while the program starts.
class QVXScriptingTarget
{
public:
    virtual ~QVXScriptingTarget() = default;
    virtual std::shared_ptr<QVXFritzBox> fritzBox() const = 0;
    virtual QVXFritzCallManager *callManager() const = 0;
};
