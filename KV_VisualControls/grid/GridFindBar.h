#pragma once

#include "kv_visualcontrols_export.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kv {

class FlexGrid;

/// The find bar of a grid: a text box with next, previous and close buttons. Typing
/// searches from the current row on, Enter and F3 find the next match, Shift+Enter and
/// Shift+F3 the previous one, Escape closes the bar and gives the grid back the focus.
/// Matches are selected and scrolled into view; a search that finds nothing says so and
/// leaves the selection where it was.
class KV_VISUALCONTROLS_EXPORT GridFindBar : public QWidget
{
    Q_OBJECT

public:
    struct Texts
    {
        QString placeholder;
        QString next;
        QString previous;
        QString close;
        QString notFound;
    };

    explicit GridFindBar(FlexGrid& grid, QWidget* parent = nullptr);
    ~GridFindBar() override;

    void setTexts(const Texts& texts);
    /// Shows the bar with its text selected and the focus in it.
    void openBar();
    /// Hides the bar; the grid takes the focus.
    void closeBar();
    /// The next or previous match of the bar's text; an empty or hidden bar opens instead.
    void findNext();
    void findPrevious();
    QString text() const;
    void setText(const QString& text);
    /// Whether the last search found nothing.
    bool notFound() const;

Q_SIGNALS:
    /// openBar or closeBar showed or hid the bar: its host lays out again.
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Searches from fromRow; true when found.
    bool search(int fromRow, bool forward);
    void showNotFound(bool notFound);

    FlexGrid& m_grid;
    QLineEdit* m_text;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QLabel* m_status;
    Texts m_texts;
    bool m_notFound = false;
};

} // namespace kv
