#pragma once

#include <QAbstractScrollArea>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class LogLinesModel;
class LogSearch;

// The log's lines, painted by the view itself over the model's line offsets:
// it holds nothing per line, and painting reads only what is visible of the
// visible lines, however many lines there are and however long. Long lines
// scroll sideways. Rows are selected with the mouse or the keyboard (Shift
// extends, Ctrl+A selects all) and copied whole with Ctrl+C or the context
// menu; matches of the search are highlighted.
class TLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogView(QWidget* parent = nullptr);

    LogLinesModel* lines() const { return m_lines; }

    // Selection: the rows from `first` to `last`, both included; none is -1.
    void selectRows(qint64 first, qint64 last);
    qint64 selectionFirst() const;
    qint64 selectionLast() const;
    qint64 currentRow() const { return m_current; }
    // Makes the row current, selected and visible.
    void goToRow(qint64 row);
    // Scrolls sideways, if need be, so that bytes [begin, end) of the row's
    // line are in view.
    void revealColumns(qint64 row, qint64 begin, qint64 end);
    // The row's visible text as painted, and where (in viewport pixels) its
    // search matches are highlighted: for showing what the view shows.
    struct PaintedRow {
        QString text;
        std::vector<std::pair<qreal, qreal>> highlights;  // left and right edges
    };
    PaintedRow paintedRow(qint64 row) const;
    // The viewport's y of a row, or -1 when it is not in view.
    int rowY(qint64 row) const;

    qint64 topRow() const { return m_top; }
    qint64 visibleRows() const;
    bool atEnd() const;
    void scrollToBottom();

    // The selected lines as one text, each line whole; progress(done, total)
    // in rows may stop it by returning false (then nothing is returned).
    std::optional<QString> selectedText(const std::function<bool(qint64, qint64)>& progress = {}) const;

    // The search whose matches are highlighted, or none.
    void setHighlight(const LogSearch* search);

    // Paint events so far: for measuring when a change is on the screen.
    qint64 paints() const { return m_paints; }

    // A scroll bar counts in int; beyond that its steps stand for several
    // rows. `last` is the highest top row; these map between the two.
    static int scrollValueOf(qint64 top, qint64 last);
    static int scrollMaximumOf(qint64 last);
    static qint64 topOf(int value, int maximum, qint64 last);

signals:
    // Ctrl+C or "Copy": the page copies, under the general error report.
    void copyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    void rowsReset();
    void rowsAppended(qint64 firstNew);
    void updateScrollBars();
    void measureFont();
    void setTop(qint64 row);
    qint64 rowAt(int y) const;
    void moveCurrent(qint64 row, bool extend);
    int columns() const;

    LogLinesModel* m_lines;
    const LogSearch* m_search = nullptr;
    qint64 m_top = 0;
    qint64 m_anchor = -1;
    qint64 m_current = -1;
    qint64 m_paints = 0;
    int m_lineHeight = 1;
    qreal m_charWidth = 1;  // an average column, for the scroll ranges
    bool m_settingScrollBar = false;
};
