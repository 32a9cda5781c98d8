#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDelegate.h"

class QVXPasswordPanels;

// A box model delegate that shows the password panels and the reminder; the
// application derives from it for the rest of the delegate's calls.
class QVXPasswordPanelsDelegate : public QVXFritzBoxDelegate
{
public:
    explicit QVXPasswordPanelsDelegate(QVXPasswordPanels &panels) : m_panels(panels) {}

    void showBoxPasswordPanel(QVXFritzBox &box) override;
    void showStoragePasswordPanel(QVXFritzBox &box) override;
    void remindForPassword(QVXFritzBox &box) override;
    void closePasswordPanels(QVXFritzBox &box) override;

private:
    QVXPasswordPanels &m_panels;
};
