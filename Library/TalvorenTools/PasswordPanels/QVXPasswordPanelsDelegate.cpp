/*
 * Forwards the box model's calls to the QVXPasswordPanels it refers to, which must outlive it.
 * Closing ignores the box, because that object closes both panels whichever box asks.
 */
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanelsDelegate.h"

#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanels.h"

void QVXPasswordPanelsDelegate::showBoxPasswordPanel(QVXFritzBox &box)
{
    m_panels.orderFrontPasswordPanel(box);
}

void QVXPasswordPanelsDelegate::showStoragePasswordPanel(QVXFritzBox &box)
{
    m_panels.orderFrontStoragePasswordPanel(box);
}

void QVXPasswordPanelsDelegate::remindForPassword(QVXFritzBox &box)
{
    m_panels.remindForPassword(box);
}

void QVXPasswordPanelsDelegate::closePasswordPanels(QVXFritzBox &)
{
    m_panels.closePasswordPanels();
}
