/*
 * Makes the note and error labels of the pages, both through noteLabel, and ties a label's
 * visibility to its text, so an empty one takes no room in the layout.
 */
#include "Parlovo/Preferences/QVXPreferencesStyle.h"

#include <QLabel>

namespace QVXPreferencesStyle {

QLabel *noteLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Markup in a message is shown as it stands, not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setHidden(text.isEmpty());
    return label;
}

QLabel *problemLabel(QWidget *parent)
{
    QLabel *label = noteLabel(parent);
    label->setStyleSheet(ProblemStyleSheet);
    return label;
}

void showText(QLabel &label, const QString &text)
{
    label.setText(text);
    label.setVisible(!text.isEmpty());
}

} // namespace QVXPreferencesStyle
