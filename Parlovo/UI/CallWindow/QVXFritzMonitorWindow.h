#pragma once

#include "Parlovo/UI/QVXHUDPanel.h"

#include <QVariantMap>

class QLabel;
class QVXFritzMonitorWindowController;

// The small HUD window of one call: the record's header as its title, who calls
// or is called, on which line, the caller's picture, and whether the call rings,
// is connected or has ended (by the type's bits).
class QVXFritzMonitorWindow : public QVXHUDPanel
{
    Q_OBJECT

public:
    static constexpr int Width = 300;
    static constexpr int PictureSize = 48;

    explicit QVXFritzMonitorWindow(QVXFritzMonitorWindowController &controller);

    QVXFritzMonitorWindowController &controller() const { return m_controller; }
    void showConnection(const QVariantMap &connection);

    // The phase's text, also the phase image's accessible name.
    QString phaseText() const;
    QLabel *remoteInfoLabel() const { return m_remoteInfo; }
    QLabel *pictureLabel() const { return m_picture; }

private:
    QVXFritzMonitorWindowController &m_controller;
    QLabel *m_picture = nullptr;
    QLabel *m_phase = nullptr;
    QLabel *m_remoteLabel = nullptr;
    QLabel *m_remoteInfo = nullptr;
    QLabel *m_additionalRemoteInfo = nullptr;
    QLabel *m_local = nullptr;
    QString m_phaseText;
};
