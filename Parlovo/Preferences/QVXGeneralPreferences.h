#pragma once

#include "Parlovo/Preferences/QVXPreferencePane.h"
#include "Platform/Subscription.h"

#include <QKeyCombination>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVXHotKeyEdit;
class UserDefaults;

// The setting that names the directory service's web site.
inline const QString QVXDirectoryServiceWebSiteKey = QStringLiteral("QVXDirectoryServiceWebSite");

// The general page: the dial panel's hot key, the volume of the dial tones and
// the answering machine, the country of the numbering rules, switching the
// box's call monitor and remote CAPI on, and the directory service's web site.
class QVXGeneralPreferences : public QVXPreferencePane
{
    Q_OBJECT

public:
    // The volume stored for 0 or nothing: 0 counts as half.
    static constexpr double DefaultVolume = 0.5;
    static constexpr int MinimumVolumePercent = 5;

    explicit QVXGeneralPreferences(QVXPreferencesApplication &application, QWidget *parent = nullptr);
    ~QVXGeneralPreferences() override;

    void commitEditing() override;

    QVXHotKeyEdit *hotKeyEdit() const { return m_hotKey; }
    QPushButton *clearHotKeyButton() const { return m_clearHotKey; }
    QLabel *hotKeyProblem() const { return m_hotKeyProblem; }
    QSlider *volumeSlider() const { return m_volume; }
    QCheckBox *muteBox() const { return m_mute; }
    QComboBox *countryBox() const { return m_country; }
    QPushButton *switchOnButton() const { return m_switchOn; }
    QPushButton *directoryButton() const { return m_directory; }
    QLabel *directoryProblem() const { return m_directoryProblem; }

private:
    void hotKeyRecorded(std::optional<QKeyCombination> combination);
    void showHotKey(const QVariant &value);
    void showHotKeyProblem();
    void showVolume(const QVariant &value);
    void volumeMoved();
    void storeVolume();
    void fillCountries();
    void openDirectoryWebSite();

    std::shared_ptr<UserDefaults> m_defaults;
    QVXHotKeyEdit *m_hotKey = nullptr;
    QPushButton *m_clearHotKey = nullptr;
    QLabel *m_hotKeyProblem = nullptr;
    QSlider *m_volume = nullptr;
    QLabel *m_volumeText = nullptr;
    QCheckBox *m_mute = nullptr;
    QComboBox *m_country = nullptr;
    QPushButton *m_switchOn = nullptr;
    QPushButton *m_directory = nullptr;
    QLabel *m_directoryProblem = nullptr;
    // A drag writes once per pass of the event loop, the last value it reached.
    QTimer m_volumeWrite;
    std::vector<Subscription> m_subscriptions;
};
