#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QPushButton;
class QVXPreferencesApplication;

// A page of the preferences window: a title and an icon for the page list, and
// the content. The window tells a page when it is shown and when it gets the
// keyboard focus. A page observes what it shows from its making on, once; it
// never subscribes again when it is shown again.
class QVXPreferencePane : public QWidget
{
    Q_OBJECT

public:
    QVXPreferencePane(QString title, QIcon icon, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QIcon &icon() const { return m_icon; }

    // The page became the one shown.
    virtual void paneDidActivate() {}
    // The page is shown in the active preferences window.
    virtual void becomeKeyPane() {}
    // Writes what is being edited now (a typed text, a slider still moving).
    virtual void commitEditing() {}

protected:
    // The button that switches the box's call monitor and remote CAPI on: it
    // ends editing in the whole window and asks the application, queued, never waiting.
    QPushButton *makeSwitchOnButton(QVXPreferencesApplication &application);
    // Every page of this page's window writes what is being edited.
    void commitEditingInWindow();

private:
    QString m_title;
    QIcon m_icon;
};
