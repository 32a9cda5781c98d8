/*
 * Ties the page's controls to the user defaults in both directions. Changes to the stored hot key
 * and volume arrive through follow and are shown by showHotKey and showVolume; the mute box and
 * the country are left to ready-made bindings. In the other direction, a recorded hot key is
 * checked and stored at once, whereas slider movements are gathered by m_volumeWrite and stored by
 * storeVolume. A pending volume is also written by commitEditing and by the destructor, so a drag
 * is not lost when the page closes.
 */
#include "Parlovo/Preferences/QVXGeneralPreferences.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Parlovo/CallManager/QVXCallManagerKeys.h"
#include "Parlovo/Preferences/QVXCountryNames.h"
#include "Parlovo/Preferences/QVXHotKeyEdit.h"
#include "Parlovo/Preferences/QVXSettingsBinding.h"
#include "Parlovo/Preferences/QVXPreferencesStyle.h"
#include "Parlovo/TAM/QVXDTMFPlayer.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The directory service the reverse lookup asks, as people see it in a browser.
const QString DirectoryServiceWebSite = QStringLiteral("https://directory.wexmure.de/");

QString text(const char *key) { return Localized::string(QString::fromLatin1(key)); }

int percentOf(double volume)
{
    // 0 (or nothing) is what the dial tones and the answering machine take as half.
    if (!(volume > 0))
        volume = QVXGeneralPreferences::DefaultVolume;
    return std::clamp(int(std::lround(volume * 100)), QVXGeneralPreferences::MinimumVolumePercent, 100);
}

} // namespace

QVXGeneralPreferences::QVXGeneralPreferences(QVXPreferencesApplication &application, QWidget *parent)
    : QVXPreferencePane(text("PrefsGeneralTitle"),
                        QVXTemplateIcon::themed(QStringLiteral("preferences-system"), QStringLiteral("PrefsGeneralTemplate")),
                        parent)
    , m_defaults(UserDefaults::standard())
{
    m_defaults->registerDefaults({{QVXDirectoryServiceWebSiteKey, DirectoryServiceWebSite}});

    m_hotKey = new QVXHotKeyEdit(this);
    m_hotKey->setAccessibleName(text("PrefsHotKeyAccessible"));
    m_clearHotKey = new QPushButton(text("PrefsClearHotKey"), this);
    m_hotKeyProblem = QVXPreferencesStyle::noteLabel(this);
    auto *hotKeyRow = new QHBoxLayout;
    hotKeyRow->addWidget(m_hotKey, 1);
    hotKeyRow->addWidget(m_clearHotKey);

    m_volume = new QSlider(Qt::Horizontal, this);
    // The range stops short of 0 because a stored 0 is read as half: dragging down to silence
    // would come back as 50 percent. Silencing the dial tones is the mute box's job.
    m_volume->setRange(MinimumVolumePercent, 100);
    m_volume->setPageStep(10);
    m_volume->setTickPosition(QSlider::TicksBelow);
    m_volume->setTickInterval(10);
    m_volume->setAccessibleName(text("PrefsVolumeAccessible"));
    m_volumeText = new QLabel(this);
    // Reserves room for the widest text, so that the slider keeps its length while the number of
    // digits changes.
    m_volumeText->setMinimumWidth(m_volumeText->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    auto *volumeRow = new QHBoxLayout;
    volumeRow->addWidget(m_volume, 1);
    volumeRow->addWidget(m_volumeText);
    m_mute = new QCheckBox(text("PrefsMuteDialTones"), this);

    m_country = new QComboBox(this);
    // Filled before bindComboBox ties the box to the stored code, which has to find its entry in
    // the list.
    fillCountries();

    m_switchOn = makeSwitchOnButton(application);
    auto *switchOnNote = QVXPreferencesStyle::noteLabel(this, text("PrefsSwitchOnNote"));

    m_directory = new QPushButton(text("PrefsOpenDirectoryWebSite"), this);
    m_directoryProblem = QVXPreferencesStyle::problemLabel(this);

    auto *form = new QFormLayout;
    form->addRow(text("PrefsHotKey"), hotKeyRow);
    form->addRow(QString(), m_hotKeyProblem);
    form->addRow(text("PrefsVolume"), volumeRow);
    form->addRow(QString(), m_mute);
    form->addRow(text("PrefsCountry"), m_country);
    form->addRow(text("PrefsCallMonitorAndFax"), m_switchOn);
    form->addRow(QString(), switchOnNote);
    form->addRow(text("PrefsReverseLookup"), m_directory);
    form->addRow(QString(), m_directoryProblem);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    // An interval of 0 fires once the events at hand are handled. Several valueChanged signals
    // before that restart the timer and end in a single write.
    m_volumeWrite.setSingleShot(true);
    m_volumeWrite.setInterval(0);
    connect(&m_volumeWrite, &QTimer::timeout, this, &QVXGeneralPreferences::storeVolume);
    connect(m_volume, &QSlider::valueChanged, this, &QVXGeneralPreferences::volumeMoved);
    connect(m_hotKey, &QVXHotKeyEdit::combinationRecorded, this, &QVXGeneralPreferences::hotKeyRecorded);
    connect(m_clearHotKey, &QPushButton::clicked, this, [this] {
        // showCombination does not emit combinationRecorded, so the recording is reported by hand
        // on the next line.
        m_hotKey->showCombination(std::nullopt);
        hotKeyRecorded(std::nullopt);
    });
    connect(m_directory, &QPushButton::clicked, this, &QVXGeneralPreferences::openDirectoryWebSite);

    using namespace QVXSettingsBinding;
    // These callbacks use the widgets, so the subscriptions come after all of them have been made.
    m_subscriptions.push_back(follow(*this, m_defaults, QVXCallManagerHotKey, [this](const QVariant &value) { showHotKey(value); }));
    m_subscriptions.push_back(follow(*this, m_defaults, QVXDialPhoneSoundValue, [this](const QVariant &value) { showVolume(value); }));
    m_subscriptions.push_back(bindCheckBox(*m_mute, m_defaults, QVXDTMFPlayerMute));
    m_subscriptions.push_back(bindComboBox(*m_country, m_defaults, QVXTelephoneCountry));
}

// The slider is a child widget, deleted later by the base class, so storeVolume can still read it
// here.
QVXGeneralPreferences::~QVXGeneralPreferences()
{
    // A drag still to be written is the user's last choice.
    if (m_volumeWrite.isActive())
        storeVolume();
}

void QVXGeneralPreferences::commitEditing()
{
    // The timer is stopped first, as its write is done here and now; without a pending drag there
    // is nothing to store.
    if (m_volumeWrite.isActive()) {
        m_volumeWrite.stop();
        storeVolume();
    }
}

// --- Hot key

void QVXGeneralPreferences::hotKeyRecorded(std::optional<QKeyCombination> combination)
{
    // A note of an earlier recording goes; an unchanged setting brings no new one.
    showHotKeyProblem();
    // Emptying the field stores an explicit "no hot key" value instead of removing the setting.
    if (!combination) {
        QVXSettingsBinding::store(*m_defaults, QVXCallManagerHotKey, HotKeyCombination::noHotKey());
        return;
    }
    // An invalid combination is not stored, so no showHotKey follows that would replace the
    // message set here. The field has to be reset by hand for the same reason.
    if (!HotKeyCombination::isValid(*combination)) {
        // Shown as it is stored again, with what was wrong.
        m_hotKey->showCombination(HotKeyCombination::fromPropertyList(m_defaults->value(QVXCallManagerHotKey)));
        QVXPreferencesStyle::showText(*m_hotKeyProblem, text("PrefsHotKeyInvalid"));
        return;
    }
    const QVariantMap form = HotKeyCombination::toPropertyList(*combination);
    // Recording the combination that is already stored writes nothing. Both sides are compared in
    // their property list form, the form in which the setting is kept.
    if (form != m_defaults->value(QVXCallManagerHotKey).toMap())
        QVXSettingsBinding::store(*m_defaults, QVXCallManagerHotKey, form);
}

void QVXGeneralPreferences::showHotKey(const QVariant &value)
{
    m_hotKey->showCombination(HotKeyCombination::fromPropertyList(value));
    // The call manager takes the key in its own observer, which may come after this one.
    QMetaObject::invokeMethod(this, &QVXGeneralPreferences::showHotKeyProblem, Qt::QueuedConnection);
}

void QVXGeneralPreferences::showHotKeyProblem()
{
    // Works from the stored setting, not from the field. Without a stored hot key the text stays
    // empty, which also removes an old message.
    const std::optional<QKeyCombination> stored = HotKeyCombination::fromPropertyList(m_defaults->value(QVXCallManagerHotKey));
    QString problem;
    // A stored key that is not registered needs an explanation: under X11 it is reported as taken,
    // on other platforms as needing X11.
    if (stored && !GlobalHotKey::shared()->isRegistered(QVXCallManagerHotKeyName))
        problem = QGuiApplication::platformName() == QLatin1String("xcb") ? text("PrefsHotKeyTaken") : text("PrefsHotKeyNeedsX11");
    QVXPreferencesStyle::showText(*m_hotKeyProblem, problem);
}

// --- Volume

void QVXGeneralPreferences::showVolume(const QVariant &value)
{
    const int percent = percentOf(value.toDouble());
    m_volumeText->setText(Localized::format(QStringLiteral("PrefsVolumePercent"), {QString::number(percent)}));
    if (m_volumeWrite.isActive())
        return; // the user's drag goes on and wins
    // Without the blocker, setValue would emit valueChanged and start a write nobody asked for. A
    // stored 0.333 is shown as 33 and would be replaced by 0.33, and an unset volume would be
    // stored as 0.5.
    const QSignalBlocker blocker(m_volume);
    m_volume->setValue(percent);
}

// The label follows each movement at once; only the write waits for the timer.
void QVXGeneralPreferences::volumeMoved()
{
    m_volumeText->setText(Localized::format(QStringLiteral("PrefsVolumePercent"), {QString::number(m_volume->value())}));
    m_volumeWrite.start();
}

void QVXGeneralPreferences::storeVolume()
{
    const double volume = m_volume->value() / 100.0;
    // The tolerance absorbs floating-point noise, so a slider back at its stored position writes
    // nothing. One step of the slider is 0.01, far above it.
    if (std::abs(m_defaults->doubleValue(QVXDialPhoneSoundValue) - volume) > 1e-9)
        QVXSettingsBinding::store(*m_defaults, QVXDialPhoneSoundValue, volume);
}

// --- Country

void QVXGeneralPreferences::fillCountries()
{
    const QString language = Localized::language();
    // The translated name is what the user sees and the two-letter code is the item's data.
    // Entries without a code are left out, as there would be nothing to store for them; a code ICU
    // cannot name is shown as itself.
    for (const QVariant &country : QVXTelephoneNumbering::telephoneCountries()) {
        const QString code = country.toMap().value(QVXTelephoneNumberingTwoLetterCountryCodeKey).toString();
        if (!code.isEmpty())
            m_country->addItem(QVXCountryNames::displayName(code, language), code);
    }
}

// --- Directory

void QVXGeneralPreferences::openDirectoryWebSite()
{
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl site(m_defaults->stringValue(QVXDirectoryServiceWebSiteKey), QUrl::StrictMode);
    VoidResult opened = QVXError(QVXPlatformErrorDomain, 0, text("PrefsDirectoryWebSiteInvalid"));
    // Only a web address: the setting never opens files or other programs' schemes.
    if (site.isValid() && (site.scheme() == QLatin1String("https") || site.scheme() == QLatin1String("http")) && !site.host().isEmpty())
        opened = DesktopServices::current()->openUrl(site);
    QVXPreferencesStyle::showText(*m_directoryProblem,
                                  opened.ok() ? QString()
                                              : Localized::format(QStringLiteral("PrefsDirectoryNotOpened"),
                                                                  {opened.error().localizedDescription()}));
}
