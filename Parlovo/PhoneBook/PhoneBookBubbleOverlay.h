#pragma once

#include "Platform/QVXError.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class PhoneBookEditBubble;
class PhoneBookErrorBubble;
class QTableView;
class QVXWindowAnimation;

// Places the edit bubble beside its row and the error bubble beside its field.
// Both are overlays inside the table's window (children of it, not windows of
// their own), placed from the row's rectangle in the table and following the
// table as it scrolls and the window as it resizes; so nothing depends on
// where the desktop lets a window be placed.
class PhoneBookBubbleOverlay : public QObject
{
    Q_OBJECT

public:
    // How far left of the row's centre the bubble grows from.
    static constexpr int GrowthOffset = 10;

    // `row` answers the row the bubble belongs to, or -1 when it has none.
    PhoneBookBubbleOverlay(QTableView &table, std::function<int()> row, QObject *parent = nullptr);
    ~PhoneBookBubbleOverlay() override;

    // Takes the bubble (made with the table's window as parent) and lets it grow
    // out of the row; the name field takes the focus once it is shown.
    void open(PhoneBookEditBubble *bubble);
    // Closes both bubbles; the focus goes back to the table.
    void close();
    PhoneBookEditBubble *bubble() const;
    QVXWindowAnimation *animation() const;

    // Shows a validation error beside the field bound to its key path, also as
    // the field's tool tip and accessible description. The same error again
    // leaves the bubble as it is.
    void showError(const QVXError &error);
    void removeError();
    const std::optional<QVXError> &validationError() const { return m_error; }
    PhoneBookErrorBubble *errorBubble() const;

    // The row's rectangle in the window, the full width of the table.
    QRect rowRectInWindow(int row) const;
    void reposition();

    // Above the row, centred on its centre, or below it when there is no room
    // above; always inside `area`.
    static QRect editBubbleGeometry(QSize size, const QRect &row, const QRect &area);
    // The field's point at 90 % of its width and 50 % of its height is the
    // bubble's top left, kept inside `area`.
    static QRect errorBubbleGeometry(QSize size, const QRect &field, const QRect &area);

signals:
    // The bubble has grown and has the focus.
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window() const;
    void placeError();
    void followTable(bool shown);

    QTableView &m_table;
    std::function<int()> m_row;
    QPointer<PhoneBookEditBubble> m_bubble;
    QPointer<PhoneBookErrorBubble> m_errorBubble;
    QPointer<QWidget> m_errorField;
    QPointer<QVXWindowAnimation> m_animation;
    QPointer<QWidget> m_watchedWindow;
    std::optional<QVXError> m_error;
    bool m_hiddenWithTable = false;
};
