/*
 * Shared base for the list tests. A test calls makeManager, builds its list on the manager, puts
 * the list in a window with showInWindow and finds the dialogs that open on it as visible children
 * of that window. Presented errors and desktop actions land in recorders that the test reads
 * afterwards. The list refers to the manager and the manager to the model, so TearDown releases
 * window, manager and model in that order.
 */
#pragma once

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/UI/ListView/QVXDeleteConfirmation.h"
#include "Parlovo/UI/ListView/QVXListView.h"
#include "Parlovo/UI/ListView/QVXQLTableView.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/WidgetTesting.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Errors the data manager presented.
class PresentedErrors final : public QVXDataManagerDelegate
{
public:
    void presentError(const QVXError &error) override { errors.append(error); }
    QList<QVXError> errors;
};

// A window that shows a list under a text field, shown and active, and the
// dialogs the list opens on it.
class ListTestWindow
{
public:
    // The list becomes a child of the window, which then owns it. The field comes before it in the
    // layout, so Tab can lead from field to list. A failed assertion here leaves this function,
    // not the calling test.
    void showInWindow(QVXListView *list)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(640, 360);
        auto *layout = new QVBoxLayout(m_window.get());
        m_field = new QLineEdit(m_window.get());
        layout->addWidget(m_field);
        list->setParent(m_window.get());
        layout->addWidget(list);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Closed dialogs can linger as children until they are deleted, so visibility decides. Gives
    // null before showInWindow and while nothing is open, which lets the wait functions poll it.
    template <typename T>
    T *openChild() const
    {
        if (!m_window)
            return nullptr;
        for (T *child : m_window->findChildren<T *>()) {
            if (child->isVisible())
                return child;
        }
        return nullptr;
    }
    QMessageBox *messageBox() const { return openChild<QMessageBox>(); }
    QFileDialog *fileDialog() const { return openChild<QFileDialog>(); }
    bool waitForMessageBox() const { return QTest::qWaitFor([&] { return messageBox() != nullptr; }); }
    bool waitForFileDialog() const { return QTest::qWaitFor([&] { return fileDialog() != nullptr; }); }
    // Chooses the path in the open file dialog.
    void choose(const QString &path) const
    {
        QFileDialog *dialog = fileDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // done() is protected in QFileDialog, so it is called through QDialog; being virtual, it
        // still runs the file dialog's own version. Going past accept() also skips its question
        // about overwriting.
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    }
    void dismissFileDialog() const
    {
        if (QFileDialog *dialog = fileDialog())
            static_cast<QDialog *>(dialog)->done(QDialog::Rejected);
    }
    // The message box's button of that role.
    static QAbstractButton *buttonOf(QMessageBox *box, QMessageBox::ButtonRole role)
    {
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == role)
                return button;
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_field = nullptr;
};

// A temporary home, the simulated box of a fixture with its model, the data
// manager, desktop effects recorded, and the list's window.
class ListViewTest : public FritzBoxTest, public ListTestWindow
{
protected:
    void SetUp() override
    {
        FritzBoxTest::SetUp();
        UserDefaults::install(nullptr);
        DesktopServices::install(m_desktop);
    }

    void TearDown() override
    {
        m_window.reset();
        m_manager.reset();
        m_model.reset();
        DesktopServices::install(nullptr);
        UserDefaults::install(nullptr);
        FritzBoxTest::TearDown();
    }

    QVXFritzDataManager &makeManager(const QString &fixture = QStringLiteral("basic"))
    {
        m_model = modelFor(fixture);
        m_model->invalidate();
        m_manager = std::make_unique<QVXFritzDataManager>(m_model);
        m_manager->setDelegate(m_presented);
        // Handles events already posted, before the test adds its entries.
        QCoreApplication::processEvents();
        return *m_manager;
    }

    // Needs makeManager first, as it dereferences m_manager.
    StoreContext &context() { return m_manager->managedObjectContext(); }
    EntryHandle insert(StoreEntity entity, const QVariantMap &values) { return context().insert(entity, values); }

    TemporaryEnvironment m_temporary;
    std::shared_ptr<QVXFritzBox> m_model;
    std::unique_ptr<QVXFritzDataManager> m_manager;
    std::shared_ptr<PresentedErrors> m_presented = std::make_shared<PresentedErrors>();
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
};
