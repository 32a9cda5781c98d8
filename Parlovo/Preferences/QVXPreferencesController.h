#pragma once

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QListWidget;
class QStackedWidget;
class QVXPreferencePane;
class QVXPreferencesApplication;

// The preferences window: a list of pages (icon and title) beside the page
// shown. It never blocks other windows; Escape or Close shuts it, after the
// pages have written what was being edited. Made once and kept: its pages
// live as long as it does.
class QVXPreferencesController : public QDialog
{
    Q_OBJECT

public:
    explicit QVXPreferencesController(QWidget *parent = nullptr);
    ~QVXPreferencesController() override;

    // The window with the suite's pages: General, Fax, Monitor, Monitor actions, Advanced.
    static std::unique_ptr<QVXPreferencesController> withStandardPanes(QVXPreferencesApplication &application);

    // Takes the page; the first one added is shown first.
    void addPane(QVXPreferencePane *pane);
    // Shows the window in front, with its page active.
    void showPreferencesWindow();

    void selectPane(int index);
    int currentIndex() const;
    QVXPreferencePane *currentPane() const;
    QList<QVXPreferencePane *> panes() const;
    template <typename Pane>
    Pane *pane() const
    {
        for (QVXPreferencePane *each : panes()) {
            if (auto *found = qobject_cast<Pane *>(each))
                return found;
        }
        return nullptr;
    }

    QListWidget *paneList() const { return m_list; }
    QDialogButtonBox *buttons() const { return m_buttons; }

    void done(int result) override;

protected:
    bool event(QEvent *event) override;

private:
    void paneChosen(int index);

    QListWidget *m_list = nullptr;
    QStackedWidget *m_stack = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
