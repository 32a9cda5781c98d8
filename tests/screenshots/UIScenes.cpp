// The shared widgets and the HUD panel.
#include "Parlovo/UI/QVXDateFormatter.h"
#include "Parlovo/UI/QVXEnlargedToolButton.h"
#include "Parlovo/UI/QVXGlossGradient.h"
#include "Parlovo/UI/QVXHUDPanel.h"
#include "Parlovo/UI/QVXLCDDisplayField.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/Clock.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Swatches of the gloss gradient in a few colours.
class GlossSwatches final : public QWidget
{
public:
    // Five swatches at a pitch of 56 pixels give a width of 280. Each is 48 wide, so the last
    // covers 224 to 272. A sixth colour needs the 5 changed too.
    QSize sizeHint() const override { return QSize(5 * 56, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor colors[] = {QColor(160, 191, 65), QColor(128, 128, 128), QColor(40, 90, 200), QColor(150, 40, 180),
                                 QColor(231, 236, 210)};
        int x = 0;
        for (const QColor &color : colors) {
            DrawGlossGradient(painter, color, QRectF(x, 0, 48, height()));
            x += 56;
        }
    }
};

// The layout belongs to the window and reparents the widgets added to it, so the raw pointers here
// need no delete. Only the window itself is held by a shared pointer.
void buildWidgets(SceneContext &context)
{
    auto window = std::make_shared<QWidget>();
    window->setWindowTitle(QStringLiteral("Widgets"));
    auto *form = new QFormLayout(window.get());

    auto *lcd = new QVXLCDDisplayField;
    lcd->setText(QStringLiteral("*11#0301234567#"));
    form->addRow(QStringLiteral("LCD field"), lcd);
    form->addRow(QStringLiteral("Gloss"), new GlossSwatches);

    QVXDateFormatter dates;
    // The three dates lie ten minutes, one day and three days before the current Clock's time, so
    // that the formatter is shown with different distances from now.
    const QDateTime now = Clock::current()->now();
    form->addRow(QStringLiteral("Dates"),
                 new QLabel(QStringList{dates.stringForObjectValue(now.addSecs(-600)),
                                        dates.stringForObjectValue(now.addDays(-1)),
                                        dates.stringForObjectValue(now.addDays(-3))}
                                .join(QStringLiteral("   "))));

    auto *icons = new QHBoxLayout;
    for (const char *name : {"ReceiveSuccessTemplate", "ReceiveNoSuccessTemplate", "SendSuccessTemplate",
                             "SendNoSuccessTemplate", "PhoneRingingTemplate", "PhoneConnectedTemplate",
                             "PhoneEndedTemplate", "AddressBookTemplate"}) {
        auto *button = new QVXEnlargedToolButton;
        button->setIcon(QVXTemplateIcon::icon(QString::fromLatin1(name)));
        button->setImageSize(QSize(28, 28));
        button->setAccessibleName(QString::fromLatin1(name));
        icons->addWidget(button);
    }
    icons->addStretch();
    form->addRow(QStringLiteral("Images"), icons);

    window->move(120, 120);
    window->show();
    // keep() holds the window after this function returns and hands back the raw pointer that
    // show() records. Without it the window would be destroyed here and the recorded QPointer
    // would turn null.
    context.show(context.keep(window));
}

void buildHud(SceneContext &context)
{
    auto titled = std::make_shared<QVXHUDPanel>(1);
    titled->setWindowTitle(QStringLiteral("HUD panel"));
    auto *label = new QLabel(QStringLiteral("A translucent panel\nwith a title bar and a close button."));
    auto *layout = new QHBoxLayout(titled.get());
    // The top margin adds the title bar's height, so the label starts 10 pixels below the bar. The
    // panel without a bar uses 14 all round.
    layout->setContentsMargins(14, 10 + QVXHUDPanel::TitleBarHeight, 14, 14);
    layout->addWidget(label);
    titled->resize(280, 110);
    titled->move(120, 120);
    titled->show();
    context.show(context.keep(titled));

    auto plain = std::make_shared<QVXHUDPanel>(0);
    auto *text = new QLabel(QStringLiteral("Without a title bar"));
    auto *plainLayout = new QHBoxLayout(plain.get());
    plainLayout->setContentsMargins(14, 14, 14, 14);
    plainLayout->addWidget(text);
    plain->resize(280, 60);
    // The first panel is 110 high and placed at 120, so it ends at 230, and 250 leaves a gap of 20
    // pixels. Both panels are registered and appear in one picture.
    plain->move(120, 250);
    plain->show();
    context.show(context.keep(plain));
}

} // namespace

// Both scenes have an empty box list, as they need no simulated box. The names serve as
// command-line arguments, picture file names and, with hyphens replaced, test names, so they must
// be unique.
void addUIScenes(QList<ScreenshotScene> &scenes)
{
    scenes.append({QStringLiteral("widgets"), {}, buildWidgets});
    scenes.append({QStringLiteral("hud"), {}, buildHud});
}
