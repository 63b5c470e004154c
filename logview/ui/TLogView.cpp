/*
 * Paints log lines straight from a LogLinesModel, keeping only the top row, the selection anchor
 * and the current row as its own state. Model signals reset the view or extend it, and a filter
 * change counts as a reset. updateScrollBars maps the qint64 row range onto int scroll bars, and
 * scrollContentsBy maps the bar back to a top row; m_settingScrollBar stops that echo while the
 * bars are being set. Painting reads each visible row through paintedRow, starting at the
 * horizontal bar's byte offset, and places search highlights there. Keys and the mouse go through
 * moveCurrent, which keeps the current row in view; copying is left to whoever handles
 * copyRequested.
 */
#include "logview/ui/TLogView.h"

#include "logview/LogLinesModel.h"
#include "logview/LogSearch.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <limits>

namespace {

// Left inset in pixels where text starts; revealColumns subtracts it on both sides when measuring
// the room for a match.
constexpr int kMargin = 4;
// A scroll bar counts in int; beyond that many rows its steps stand for several.
constexpr qint64 kScrollLimit = std::numeric_limits<int>::max() / 2;

} // namespace

// The model is a QObject child of the view. A filter change renumbers rows, so it is handled like
// a reset: the view goes back to the top and the selection is dropped.
TLogView::TLogView(QWidget* parent) : QAbstractScrollArea(parent), m_lines(new LogLinesModel(this))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Must run before updateScrollBars, since visibleRows and columns divide by the measured
    // sizes.
    measureFont();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(m_lines, &LogLinesModel::rowsReset, this, &TLogView::rowsReset);
    connect(m_lines, &LogLinesModel::rowsAppended, this, &TLogView::rowsAppended);
    connect(m_lines, &LogLinesModel::filterChanged, this, &TLogView::rowsReset);
    updateScrollBars();
}

void TLogView::measureFont()
{
    // Two pixels of spacing between lines. The width of 'M' is floored at 1 so that columns()
    // never divides by zero.
    m_lineHeight = fontMetrics().height() + 2;
    m_charWidth = std::max<qreal>(1, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M')));
}

void TLogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measureFont();
        // Re-clamps the top row against the new number of visible rows and rebuilds both scroll
        // bars.
        setTop(m_top);
    }
}

qint64 TLogView::visibleRows() const
{
    // At least one row, even when the viewport is shorter than a line, so paging and clamping
    // always move.
    return std::max(1, viewport()->height() / m_lineHeight);
}

int TLogView::columns() const
{
    // The +1 counts a partly shown column: width 804, margin 4 and 8 pixels per character give
    // 800/8 + 1 = 101.
    return std::max(1, int((viewport()->width() - kMargin) / m_charWidth) + 1);
}

bool TLogView::atEnd() const
{
    // An empty model gives 0 + 1 >= 0, so it counts as at the end.
    return m_top + visibleRows() >= m_lines->rowCount();
}

void TLogView::rowsReset()
{
    // Old row numbers mean nothing after a reset, so the anchor and the current row are cleared.
    m_top = 0;
    m_anchor = m_current = -1;
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TLogView::rowsAppended(qint64 firstNew)
{
    // Uses the row count before the append: with top 90, 20 visible rows and firstNew 100, 110 >=
    // 100 holds, so the view follows.
    const bool follow = m_top + visibleRows() >= firstNew;  // the end was in view
    updateScrollBars();
    if (follow)
        scrollToBottom();
    viewport()->update();
}

int TLogView::scrollMaximumOf(qint64 last)
{
    return int(std::min(last, kScrollLimit));
}

// Below the limit the value is the row itself. Above it the value is proportional: top = last/2
// gives kScrollLimit/2.
int TLogView::scrollValueOf(qint64 top, qint64 last)
{
    if (last <= kScrollLimit)
        return int(std::clamp<qint64>(top, 0, last));
    return int(double(std::clamp<qint64>(top, 0, last)) / double(last) * double(kScrollLimit));
}

qint64 TLogView::topOf(int value, int maximum, qint64 last)
{
    // The proportional map rounds down, so without this check the last rows could never be
    // scrolled to.
    if (value >= maximum)
        return last;  // the end is always reachable
    if (last <= kScrollLimit)
        return std::clamp<qint64>(value, 0, last);
    return std::clamp<qint64>(qint64(double(value) / double(kScrollLimit) * double(last)), 0, last);
}

void TLogView::updateScrollBars()
{
    // setRange and setValue call scrollContentsBy. Without this guard, m_top would be recomputed
    // from a rounded value.
    m_settingScrollBar = true;
    const qint64 last = std::max<qint64>(0, m_lines->rowCount() - visibleRows());
    verticalScrollBar()->setRange(0, scrollMaximumOf(last));
    // The page step is scaled into scroll units: 50 visible rows with last = 2*kScrollLimit give
    // 25, clamped to between 1 and visibleRows.
    verticalScrollBar()->setPageStep(int(std::clamp<qint64>(visibleRows() * scrollMaximumOf(last) / std::max<qint64>(1, last), 1, visibleRows())));
    verticalScrollBar()->setValue(scrollValueOf(m_top, last));
    // The horizontal value is later used as the number of bytes skipped at the start of every
    // painted line.
    const qint64 wide = std::max<qint64>(0, m_lines->longestLine() - columns() + 1);
    horizontalScrollBar()->setRange(0, int(std::min<qint64>(wide, std::numeric_limits<int>::max())));
    horizontalScrollBar()->setPageStep(columns());
    horizontalScrollBar()->setSingleStep(8);
    m_settingScrollBar = false;
}

void TLogView::setTop(qint64 row)
{
    // Keeps the last page full. scrollToBottom depends on this clamp when it passes rowCount.
    m_top = std::clamp<qint64>(row, 0, std::max<qint64>(0, m_lines->rowCount() - visibleRows()));
    updateScrollBars();
    viewport()->update();
}

void TLogView::scrollContentsBy(int, int)
{
    // dx and dy are ignored. Both bars are read directly, and a sideways move only needs a
    // repaint, since painting reads the horizontal value.
    if (m_settingScrollBar)
        return;
    const qint64 last = std::max<qint64>(0, m_lines->rowCount() - visibleRows());
    m_top = topOf(verticalScrollBar()->value(), verticalScrollBar()->maximum(), last);
    viewport()->update();
}

void TLogView::scrollToBottom()
{
    setTop(m_lines->rowCount());
}

void TLogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    setTop(m_top);
}

qint64 TLogView::rowAt(int y) const
{
    const qint64 row = m_top + y / m_lineHeight;
    // A point below the last row maps to the last row. An empty model gives -1, so callers check
    // rowCount first.
    return row < m_lines->rowCount() ? row : m_lines->rowCount() - 1;
}

TLogView::PaintedRow TLogView::paintedRow(qint64 row) const
{
    PaintedRow painted;
    // A row out of range gives empty text and no highlights.
    if (row < 0 || row >= m_lines->rowCount())
        return painted;
    const qint64 skip = horizontalScrollBar()->value();
    // Only the visible part of a line is read: a character is at most four bytes.
    const qint64 readBytes = qint64(columns()) * 4 + 4;
    // With 101 columns this reads 408 bytes. The decode flags say whether the line was cut at its
    // start and whether the read filled the whole request, and so may have been cut at its end.
    const QByteArray bytes = m_lines->rowBytes(row, skip, readBytes);
    painted.text = LogFile::decode(bytes, skip > 0, bytes.size() == readBytes);
    if (m_search) {
        // Matched in the text as shown (a Windows-1252 line decoded), and
        // placed by the widths of the text before each match, as painted:
        // right for any font, fractional advances and non-ASCII text.
        const QByteArray shown = painted.text.toUtf8();
        const QFontMetricsF metrics(font(), viewport());
        // Turns a UTF-8 byte offset in the shown text into a pixel x, matching the tab replacement
        // done on the painted text below.
        auto x = [&](qsizetype utf8Offset) {
            const QString before = QString::fromUtf8(shown.constData(), utf8Offset);
            return kMargin + metrics.horizontalAdvance(QString(before).replace(QLatin1Char('\t'), QLatin1Char(' ')));
        };
        for (const auto& [begin, end] : m_search->matchesIn(shown)) {
            const qreal left = x(begin);
            // A highlight is at least one pixel wide, so an empty match still shows.
            painted.highlights.emplace_back(left, std::max(left + 1, x(end)));
        }
    }
    // Tabs are painted as one space each, the same way the highlight widths were measured.
    painted.text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return painted;
}

int TLogView::rowY(qint64 row) const
{
    if (row < m_top || row >= m_top + visibleRows() || row >= m_lines->rowCount())
        return -1;
    return int(row - m_top) * m_lineHeight;
}

void TLogView::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter painter(viewport());
    painter.setFont(font());
    const qint64 rows = m_lines->rowCount();
    const int width = viewport()->width();
    const qint64 first = selectionFirst(), last = selectionLast();
    const qreal ascent = QFontMetricsF(font(), viewport()).ascent() + 1;
    for (qint64 row = m_top, y = 0; row < rows && y < viewport()->height(); ++row, y += m_lineHeight) {
        const bool selected = row >= first && row <= last && first >= 0;
        if (selected)
            painter.fillRect(0, int(y), width, m_lineHeight, palette().highlight());
        const PaintedRow painted = paintedRow(row);
        for (const auto& [left, right] : painted.highlights)
            painter.fillRect(QRectF(left, qreal(y), right - left, m_lineHeight), QColor(255, 220, 0, selected ? 140 : 255));
        painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        painter.drawText(QPointF(kMargin, qreal(y) + ascent), painted.text);
        // The dotted frame marks the current row only while the view has focus.
        if (row == m_current && hasFocus()) {
            painter.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
            painter.drawRect(0, int(y), width - 1, m_lineHeight - 1);
        }
    }
}

void TLogView::revealColumns(qint64 row, qint64 begin, qint64 end)
{
    if (row < 0 || row >= m_lines->rowCount() || end < begin)
        return;
    QScrollBar* bar = horizontalScrollBar();
    const qint64 skip = bar->value();
    const qreal room = viewport()->width() - 2 * kMargin;
    // A quick check, made only when the match starts at or after the skipped bytes and ends within
    // what a paint reads: the text up to the match's end is measured against the room.
    if (begin >= skip && end - skip <= qint64(columns()) * 4 + 4) {
        // In view already when the match's right edge is, as painted now.
        const QByteArray bytes = m_lines->rowBytes(row, skip, end - skip);
        QString text = LogFile::decode(bytes, skip > 0, false);
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (QFontMetricsF(font(), viewport()).horizontalAdvance(text) <= room)
            return;
    }
    // A third of the view of context before the match; a match wider than
    // the rest starts at the left edge.
    const qint64 context = end - begin < columns() * 2 / 3 ? columns() / 3 : 0;
    bar->setValue(int(std::clamp<qint64>(begin - context, 0, bar->maximum())));
    viewport()->update();
}

void TLogView::selectRows(qint64 first, qint64 last)
{
    const qint64 rows = m_lines->rowCount();
    // Select All on an empty model passes first 0 and last -1; the rows == 0 test clears the
    // selection.
    if (rows == 0 || first < 0) {
        m_anchor = m_current = -1;
    } else {
        m_anchor = std::clamp<qint64>(first, 0, rows - 1);
        m_current = std::clamp<qint64>(last, 0, rows - 1);
    }
    viewport()->update();
}

qint64 TLogView::selectionFirst() const
{
    return m_anchor < 0 ? -1 : std::min(m_anchor, m_current);
}

qint64 TLogView::selectionLast() const
{
    return m_anchor < 0 ? -1 : std::max(m_anchor, m_current);
}

void TLogView::goToRow(qint64 row)
{
    moveCurrent(row, false);
}

// Without extend, or when there is no anchor, the anchor moves too, so only the one row is
// selected. The view scrolls only as far as needed to show the row.
void TLogView::moveCurrent(qint64 row, bool extend)
{
    const qint64 rows = m_lines->rowCount();
    if (rows == 0)
        return;
    row = std::clamp<qint64>(row, 0, rows - 1);
    if (!extend || m_anchor < 0)
        m_anchor = row;
    m_current = row;
    if (row < m_top)
        setTop(row);
    else if (row >= m_top + visibleRows())
        setTop(row - visibleRows() + 1);
    viewport()->update();
}

void TLogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectRows(0, m_lines->rowCount() - 1);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // Up and Down with no current row start at the top row. Paging past either end is clamped by
    // moveCurrent.
    const qint64 current = std::max<qint64>(m_current, 0);
    switch (event->key()) {
    case Qt::Key_Up: moveCurrent(m_current < 0 ? m_top : current - 1, extend); return;
    case Qt::Key_Down: moveCurrent(m_current < 0 ? m_top : current + 1, extend); return;
    case Qt::Key_PageUp: moveCurrent(current - visibleRows(), extend); return;
    case Qt::Key_PageDown: moveCurrent(current + visibleRows(), extend); return;
    case Qt::Key_Home: moveCurrent(0, extend); return;
    case Qt::Key_End: moveCurrent(m_lines->rowCount() - 1, extend); return;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void TLogView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && m_lines->rowCount() > 0)
        moveCurrent(rowAt(event->position().toPoint().y()), event->modifiers() & Qt::ShiftModifier);
}

void TLogView::mouseMoveEvent(QMouseEvent* event)
{
    // y is clamped to the viewport while dragging, so moving the mouse above or below the view
    // extends the selection to an edge row.
    if ((event->buttons() & Qt::LeftButton) && m_lines->rowCount() > 0)
        moveCurrent(rowAt(std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1)), true);
}

void TLogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"), this, &TLogView::copyRequested);
    copy->setShortcut(QKeySequence::Copy);
    // Copy is disabled when there is no selection; Select All stays enabled.
    copy->setEnabled(selectionFirst() >= 0);
    QAction* all = menu.addAction(QStringLiteral("Select &All"), this, [this] { selectRows(0, m_lines->rowCount() - 1); });
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void TLogView::setHighlight(const LogSearch* search)
{
    // The view keeps only the pointer, so the search must outlive its use here or be replaced with
    // nullptr.
    m_search = search;
    viewport()->update();
}

std::optional<QString> TLogView::selectedText(const std::function<bool(qint64, qint64)>& progress) const
{
    const qint64 first = selectionFirst(), last = selectionLast();
    QString text;
    // No selection gives an empty text rather than nullopt, which is kept for a stop.
    if (first < 0)
        return text;
    for (qint64 row = first; row <= last; ++row) {
        if (row > first)
            text += QLatin1Char('\n');
        text += m_lines->wholeLineText(row);
        // Progress is reported every 4096 rows, starting with the first row: 10000 rows report at
        // 0, 4096 and 8192.
        if (progress && (row - first) % 4096 == 0 && !progress(row - first, last - first + 1))
            return std::nullopt;
    }
    return text;
}
