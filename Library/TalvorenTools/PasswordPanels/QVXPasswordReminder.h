#pragma once

#include <QMessageBox>

// The alert that reminds the user to protect a box that has no password: set
// one on the box's own page, type the one already set, or leave it.
class QVXPasswordReminder : public QMessageBox
{
    Q_OBJECT

public:
    enum class Choice { SetPassword, EnterPassword, Cancel };

    explicit QVXPasswordReminder(QWidget *parent = nullptr);

    QAbstractButton *setPasswordButton() const { return m_setPassword; }
    QAbstractButton *enterPasswordButton() const { return m_enterPassword; }
    QAbstractButton *cancelButton() const { return m_cancel; }

signals:
    void chosen(QVXPasswordReminder::Choice choice);

private:
    QAbstractButton *m_setPassword = nullptr;
    QAbstractButton *m_enterPassword = nullptr;
    QAbstractButton *m_cancel = nullptr;
};
