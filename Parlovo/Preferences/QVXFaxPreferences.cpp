/*
 * Shows the stored settings of the fax domain in a form and writes the user's edits back. An edit
 * passes through write, directly or by way of commitText, and the observers set up in the
 * constructor answer with showStored, which puts the stored value into its field. The calling
 * number is derived: a new fax number, or a change in the numbering object, leads to
 * updateCallingNumber, whose result is stored and shown by the same path. The lock, the numbering
 * and the box status follow signals of the application object.
 */
#include "Parlovo/Preferences/QVXFaxPreferences.h"

#include "Library/TalvorenTools/HostDefaults/QVXHostDefaults.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Parlovo/Preferences/QVXPreferencesApplication.h"
#include "Parlovo/Preferences/QVXPreferencesStyle.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/Localized.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const char *key) { return Localized::string(QString::fromLatin1(key)); }

// What the fax backend puts on every page's header line takes no more.
constexpr int HeaderLength = 50;

// Each string serves twice: as the key of the translated label and as the value that is stored.
const QStringList LineTypes{QVXCapiCtrlS0Extern, QVXCapiCtrlAnalogExtern, QVXCapiCtrlVoIP};

} // namespace

// The order matters: defaults, widgets, connections, observers, and the first display last,
// because the callbacks use the widgets without checking for null.
QVXFaxPreferences::QVXFaxPreferences(QVXPreferencesApplication &application, QWidget *parent)
    : QVXPreferencePane(text("PrefsFaxTitle"), QVXTemplateIcon::themed(QStringLiteral("printer"), QStringLiteral("PrefsFaxTemplate")),
                        parent)
    , m_application(application)
    , m_faxDefaults(std::make_unique<QVXHostDefaults>(QVXFaxDefaultsDomain))
{
    // The Mac's system fax number lives in the backend's own domain here.
    m_faxDefaults->registerDefaults({{QVXFaxCAPIControllerTypeKey, QVXCapiCtrlS0Extern},
                                     {QVXFaxLocalHeaderInfoKey, QString()},
                                     {QVXFaxCallingMSNKey, QString()},
                                     {QVXFaxNumberKey, QString()}});

    m_lineType = new QComboBox(this);
    // The stored value travels as item data, so that showStored finds the entry whatever language
    // the label is in.
    for (const QString &type : LineTypes)
        m_lineType->addItem(Localized::string(type), type);
    m_header = new QLineEdit(this);
    m_header->setMaxLength(HeaderLength);
    m_faxNumber = new QLineEdit(this);
    // Allows up to 40 characters: "+49 (30) 12-34" passes, while the letter in "12a" is refused.
    // The empty text matches too; otherwise editingFinished would not come for an emptied field
    // and the number could not be removed.
    m_faxNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+ ()/.\\-]{0,40}")), m_faxNumber));
    m_faxNumber->setPlaceholderText(text("PrefsFaxNumberPlaceholder"));
    m_callingNumber = new QLineEdit(this);
    m_callingNumber->setReadOnly(true);
    // Read-only but still reachable with Tab, so the number can be read and copied from the
    // keyboard.
    m_callingNumber->setFocusPolicy(Qt::TabFocus);
    m_problem = QVXPreferencesStyle::problemLabel(this);

    m_lock = new QToolButton(this);
    m_lock->setAutoRaise(true);
    m_lock->setIconSize(QSize(24, 24));
    m_lockText = QVXPreferencesStyle::noteLabel(this);
    auto *lockRow = new QHBoxLayout;
    lockRow->addWidget(m_lock);
    lockRow->addWidget(m_lockText, 1);
    m_switchOn = makeSwitchOnButton(application);
    m_boxStatus = QVXPreferencesStyle::noteLabel(this);

    auto *form = new QFormLayout;
    form->addRow(text("PrefsFaxLineType"), m_lineType);
    form->addRow(text("PrefsFaxHeader"), m_header);
    form->addRow(text("PrefsFaxNumber"), m_faxNumber);
    form->addRow(text("PrefsFaxCallingNumber"), m_callingNumber);
    form->addRow(QString(), m_problem);
    form->addRow(text("PrefsCallMonitorAndFax"), m_switchOn);
    form->addRow(QString(), m_boxStatus);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(QVXPreferencesStyle::noteLabel(this, text("PrefsFaxNote")));
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(lockRow);

    // activated comes from the user's choice and not from setCurrentIndex, so showStored can set
    // the box without causing a write.
    connect(m_lineType, &QComboBox::activated, this, [this](int index) {
        write(QVXFaxCAPIControllerTypeKey, m_lineType->itemData(index));
    });
    // editingFinished also comes when the focus leaves an untouched field; commitText sorts those
    // cases out.
    connect(m_header, &QLineEdit::editingFinished, this, [this] { commitText(*m_header, QVXFaxLocalHeaderInfoKey); });
    connect(m_faxNumber, &QLineEdit::editingFinished, this, [this] { commitText(*m_faxNumber, QVXFaxNumberKey); });
    connect(m_lock, &QToolButton::clicked, &application, &QVXPreferencesApplication::toggleAuthorization);
    connect(&application, &QVXPreferencesApplication::authorizationAvailableChanged, this, &QVXFaxPreferences::showAuthorization);
    connect(&application, &QVXPreferencesApplication::numberingChanged, this, &QVXFaxPreferences::followNumbering);
    connect(&application, &QVXPreferencesApplication::boxTypeStringChanged, this, &QVXFaxPreferences::showBoxStatus);
    connect(&application, &QVXPreferencesApplication::boxProblemStringChanged, this, &QVXFaxPreferences::showBoxStatus);

    // The lambda keeps its own copy of the key, as the loop variable is gone by the time a change
    // arrives. Initial values are asked for as well, which fills the fields for the first time.
    for (const QString &key : {QVXFaxCAPIControllerTypeKey, QVXFaxLocalHeaderInfoKey, QVXFaxCallingMSNKey, QVXFaxNumberKey}) {
        m_subscriptions.push_back(m_faxDefaults->observe(
            key, [this, key](const QVariant &, const QVariant &) { showStored(key); }, QVXHostDefaults::Observe::InitialAndNewValues));
    }
    // A second observer on the fax number, apart from the one that displays it: the calling number
    // depends on what is stored, not on what is being typed.
    m_subscriptions.push_back(m_faxDefaults->observe(QVXFaxNumberKey, [this](const QVariant &, const QVariant &) { updateCallingNumber(); }));
    // The signals report changes only, so the present state is fetched once by hand.
    showAuthorization(application.authorizationAvailable());
    showBoxStatus();
    // Comes last because it may write the calling number, which needs the problem label and the
    // observer that shows the result.
    followNumbering();
}

QVXFaxPreferences::~QVXFaxPreferences()
{
    // The callbacks hold this and write to the fields, so they are dropped while the child widgets
    // still exist.
    m_subscriptions.clear();
    // The numbering is shared and may live longer than this page.
    for (const QMetaObject::Connection &connection : m_numberingConnections)
        disconnect(connection);
}

// Takes up text whose field still has the focus, for which editingFinished has not come yet. The
// line type needs nothing here, as it is written at the moment of choice.
void QVXFaxPreferences::commitEditing()
{
    commitText(*m_header, QVXFaxLocalHeaderInfoKey);
    commitText(*m_faxNumber, QVXFaxNumberKey);
}

void QVXFaxPreferences::commitText(QLineEdit &edit, const QString &key)
{
    // Typing sets the flag and setText clears it, so text that showStored put there is not written
    // back.
    if (!edit.isModified())
        return;
    // Cleared before the write: if the write is refused, showStored must replace the text, and it
    // leaves a focused field alone as long as the flag is set.
    edit.setModified(false);
    write(key, edit.text().trimmed());
}

void QVXFaxPreferences::write(const QString &key, const QVariant &value)
{
    const VoidResult written = m_faxDefaults->setObject(value, key);
    // Success passes an empty text, which takes the place of an earlier failure's message.
    QVXPreferencesStyle::showText(*m_problem, written.ok() ? QString()
                                                           : Localized::format(QStringLiteral("PrefsFaxNotChanged"),
                                                                               {written.error().localizedDescription()}));
    // Refused: the field shows what the backend will use.
    if (!written.ok())
        showStored(key);
}

void QVXFaxPreferences::showStored(const QString &key)
{
    // Read from the defaults rather than handed over by the observer, so that the same method
    // serves after a refused write, when nothing has changed.
    const QString stored = m_faxDefaults->objectForKey(key).toString();
    if (key == QVXFaxCAPIControllerTypeKey) {
        // A stored value outside LineTypes gives index -1, and the box then shows no choice.
        m_lineType->setCurrentIndex(m_lineType->findData(stored));
    } else if (key == QVXFaxLocalHeaderInfoKey) {
        // Unfinished typing is kept when a new value arrives from elsewhere; a field that has the
        // focus but no edits is updated.
        if (!(m_header->hasFocus() && m_header->isModified()))
            m_header->setText(stored);
    } else if (key == QVXFaxNumberKey) {
        if (!(m_faxNumber->hasFocus() && m_faxNumber->isModified()))
            m_faxNumber->setText(stored);
    } else if (key == QVXFaxCallingMSNKey) {
        m_callingNumber->setText(stored);
    }
}

// --- The calling number

void QVXFaxPreferences::followNumbering()
{
    // The application may now have another numbering or none. Left in place, the old connections
    // would go on triggering recalculations for an object the page no longer uses.
    for (const QMetaObject::Connection &connection : m_numberingConnections)
        disconnect(connection);
    // A queued call already on its way may still arrive; updateCallingNumber then works with the
    // m_numbering of that moment.
    m_numberingConnections.clear();
    m_numbering = m_application.numbering();
    if (m_numbering) {
        // The numbering's setters may run on other threads: the page hears them on its own.
        QVXTelephoneNumbering *numbering = m_numbering.get();
        m_numberingConnections.push_back(connect(numbering, &QVXTelephoneNumbering::telephoneAreaCodeChanged, this,
                                                 &QVXFaxPreferences::updateCallingNumber, Qt::QueuedConnection));
        m_numberingConnections.push_back(connect(numbering, &QVXTelephoneNumbering::countryChanged, this,
                                                 &QVXFaxPreferences::updateCallingNumber, Qt::QueuedConnection));
        m_numberingConnections.push_back(connect(numbering, &QVXTelephoneNumbering::dialingPlanChanged, this,
                                                 &QVXFaxPreferences::updateCallingNumber, Qt::QueuedConnection));
    }
    // Needed without a numbering too: the calling number is then the trimmed fax number itself.
    updateCallingNumber();
}

void QVXFaxPreferences::updateCallingNumber()
{
    const QString faxNumber = m_faxDefaults->objectForKey(QVXFaxNumberKey).toString().trimmed();
    // No fax number: no calling number.
    const QString calling = faxNumber.isEmpty() || !m_numbering ? faxNumber : m_numbering->prepareForDialing(faxNumber);
    // Writes on a real difference only. Otherwise merely opening the page would write, and a
    // refusal would report a problem with something the user never changed.
    if (calling != m_faxDefaults->objectForKey(QVXFaxCallingMSNKey).toString())
        write(QVXFaxCallingMSNKey, calling);
}

// --- The administrator right

void QVXFaxPreferences::showAuthorization(bool held)
{
    // The icon shows the present state, while the tooltip names what a click does: an open lock
    // goes with giving the right up.
    m_lock->setIcon(held ? QVXTemplateIcon::themed(QStringLiteral("changes-allow"), QStringLiteral("LockUnlockedTemplate"))
                         : QVXTemplateIcon::themed(QStringLiteral("changes-prevent"), QStringLiteral("LockLockedTemplate")));
    const QString action = held ? text("PrefsLockGiveUp") : text("PrefsLockTake");
    m_lock->setToolTip(action);
    // The button has no text of its own, so a screen reader depends on this name.
    m_lock->setAccessibleName(action);
    m_lockText->setText(held ? text("PrefsLockHeldNote") : text("PrefsLockNotHeldNote"));
    m_lockText->show();
}

// --- What detection found

void QVXFaxPreferences::showBoxStatus()
{
    // A problem wins over a detected type. A null type means that detection is still running,
    // while an empty one that is not null leaves the status blank; testing both with isEmpty would
    // show the detecting text in either case.
    const QString problem = m_application.boxProblemString();
    const QString type = m_application.boxTypeString();
    QString status;
    if (!problem.isEmpty())
        status = problem;
    else if (type.isNull())
        status = text("PrefsFaxBoxDetecting");
    else if (!type.isEmpty())
        status = Localized::format(QStringLiteral("PrefsFaxBoxFound"), {type});
    // A problem in error red, the rest in the palette's colours.
    m_boxStatus->setStyleSheet(problem.isEmpty() ? QString() : QVXPreferencesStyle::ProblemStyleSheet);
    QVXPreferencesStyle::showText(*m_boxStatus, status);
}
