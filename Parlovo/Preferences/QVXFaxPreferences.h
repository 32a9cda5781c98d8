#pragma once

#include "Parlovo/Preferences/QVXPreferencePane.h"
#include "Platform/Subscription.h"

#include <QPointer>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVXHostDefaults;
class QVXTelephoneNumbering;

// The fax page: the fax backend's settings for every user of this computer —
// the line type, the header text, the fax number and the calling number made
// from it — and the administrator right they are changed with. A change the
// settings folder refuses is shown, and the field shows the stored value again.
class QVXFaxPreferences : public QVXPreferencePane
{
    Q_OBJECT

public:
    explicit QVXFaxPreferences(QVXPreferencesApplication &application, QWidget *parent = nullptr);
    ~QVXFaxPreferences() override;

    void commitEditing() override;

    QComboBox *lineTypeBox() const { return m_lineType; }
    QLineEdit *headerEdit() const { return m_header; }
    QLineEdit *faxNumberEdit() const { return m_faxNumber; }
    QLineEdit *callingNumberField() const { return m_callingNumber; }
    QToolButton *lockButton() const { return m_lock; }
    QLabel *lockText() const { return m_lockText; }
    QPushButton *switchOnButton() const { return m_switchOn; }
    QLabel *problem() const { return m_problem; }
    // What detection found: the box that takes faxes, or why none does.
    QLabel *boxStatus() const { return m_boxStatus; }

private:
    void write(const QString &key, const QVariant &value);
    void commitText(QLineEdit &edit, const QString &key);
    void showStored(const QString &key);
    void followNumbering();
    void updateCallingNumber();
    void showAuthorization(bool held);
    void showBoxStatus();

    QVXPreferencesApplication &m_application;
    std::unique_ptr<QVXHostDefaults> m_faxDefaults;
    std::shared_ptr<QVXTelephoneNumbering> m_numbering;
    std::vector<QMetaObject::Connection> m_numberingConnections;
    QComboBox *m_lineType = nullptr;
    QLineEdit *m_header = nullptr;
    QLineEdit *m_faxNumber = nullptr;
    QLineEdit *m_callingNumber = nullptr;
    QToolButton *m_lock = nullptr;
    QLabel *m_lockText = nullptr;
    QPushButton *m_switchOn = nullptr;
    QLabel *m_problem = nullptr;
    QLabel *m_boxStatus = nullptr;
    std::vector<Subscription> m_subscriptions;
};
