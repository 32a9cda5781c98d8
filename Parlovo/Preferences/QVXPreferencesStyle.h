#pragma once

#include <QString>

class QLabel;
class QWidget;

// The small texts of the preference pages.
namespace QVXPreferencesStyle {

// A wrapped explanation under a control, in the palette's colours; hidden until it has a text.
QLabel *noteLabel(QWidget *parent, const QString &text = QString());
// Error red is one of the suite's fixed colours: readable on light and dark bases.
inline const QString ProblemStyleSheet = QStringLiteral("color: #d23a2e;");

// A wrapped message saying what went wrong, in error red; hidden until it has a text.
QLabel *problemLabel(QWidget *parent);
// Shows the text, or hides the label when it is empty.
void showText(QLabel &label, const QString &text);

} // namespace QVXPreferencesStyle
