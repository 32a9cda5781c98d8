// The people picker, open on a window of its client.
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The panel wants a client to open for; this one ignores the choice, as no scene makes one.
class NoClient final : public QVXPeoplePickerClient
{
public:
    void peopleChosen(QVXPeoplePickerPanel &) override {}
};

void buildPicker(SceneContext &context)
{
    auto window = std::make_shared<QWidget>();
    window->setWindowTitle(QStringLiteral("Client"));
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel(QStringLiteral("The window the picker is attached to.")));
    window->resize(520, 520);
    window->move(120, 80);
    window->show();
    // Both this window and the picker are handed to the context, so the picture spans the two
    // together.
    context.show(context.keep(window));

    // The panel is shared by the process, so its message is set anew here before it opens.
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    picker->setMessage(QStringLiteral("Choose whom to call."));
    picker->openForClient(window.get(), context.keep(std::make_shared<NoClient>()));
    // Makes the first row current, so the picture shows a chosen person.
    picker->peopleView()->setCurrentIndex(picker->peopleView()->model()->index(0, 0));
    // The picker goes with its window at the end of the scene.
    context.show(picker);
}

} // namespace

void addPeoplePickerScenes(QList<ScreenshotScene> &scenes)
{
    scenes.append({QStringLiteral("picker"), {}, buildPicker});
}
