/*
 * Implements one output-line format frame and its two helper widgets. TTokenList lays its tokens
 * out in wrapping columns, grows tall enough to show all of them, and lets Enter or Space insert a
 * token as a double-click does. TFormatStringEdit keeps the format string on one line by
 * swallowing Enter and turning pasted line breaks into spaces. TfmtFrame wires its controls so
 * that every edit emits configChanged, date and time edits redraw their previews from fixed sample
 * instants, and a chosen token goes in at the caret. The token list stays empty until
 * FillTokenList is called.
 */
#include "formats/ui/TfmtFrame.h"

#include "widgets/HandlerGuard.h"
#include "widgets/Labels.h"
#include "widgets/SettingControls.h"

#include "formats/DateTimeFormat.h"
#include "formats/SampleInstants.h"
#include "formats/TokenVocabularies.h"
#include "widgets/TRadioGroup.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Creates a captioned group with an edit above a preview panel and hands both back through the
// reference parameters so the caller can name them.
QGroupBox* formatGroup(const QString& caption, QLineEdit*& edit, QLabel*& preview, const QString& text,
                       const QString& what, QWidget* parent)
{
    auto* group = new QGroupBox(caption, parent);
    edit = new QLineEdit(text, group);
    edit->setAccessibleName(what + QStringLiteral(" format"));
    preview = makePanel(QString(), group);
    preview->setAccessibleDescription(what + QStringLiteral(" preview"));  // its name is its text
    // The preview is kept at least as tall as the edit, so an empty preview does not shrink its
    // row.
    preview->setMinimumHeight(edit->sizeHint().height());
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(edit);
    layout->addWidget(preview);
    return group;
}

} // namespace

TTokenList::TTokenList(QWidget* parent) : QListWidget(parent)
{
    // With top-to-bottom flow and wrapping, each column fills before the next one starts. Both
    // scroll bars are off, so updateGrid has to size the list so that every token shows.
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TTokenList::updateGrid()
{
    // Columns share the width equally, as in a classic multi-column list box,
    // but never narrower than the widest token. Where fewer columns fit, the
    // list grows taller instead of hiding tokens behind a scroll bar.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fontMetrics().horizontalAdvance(item(i)->text()));
    const int width = contentsRect().width();
    // Example: a 400-pixel list whose widest token is 80 pixels gets cells as wide as the larger
    // of 400 / Columns and 92, and one line of text plus 4 pixels high.
    const QSize cell(qMax(width / Columns, widest + 12), fontMetrics().height() + 4);
    setGridSize(cell);
    const int fit = qMax(1, width / cell.width());
    // With 92-pixel cells, 400 / 92 gives 4 columns, so 25 tokens need (25 + 3) / 4 = 7 rows,
    // unless MinimumRows asks for more.
    const int rows = qMax(MinimumRows, (count() + fit - 1) / fit);
    // The height is the rows times the cell height, plus the frame on both sides, plus 4.
    setFixedHeight(rows * cell.height() + 2 * frameWidth() + 4);
}

void TTokenList::resizeEvent(QResizeEvent* event)
{
    // The grid is recomputed before the base handler runs, so the relayout uses the new cell size.
    updateGrid();
    QListWidget::resizeEvent(event);
}

void TTokenList::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class runs first so the new items exist. Afterwards only items with an empty
    // tooltip get one from tokenDescription, so a tooltip set earlier is kept.
    QListWidget::rowsInserted(parent, start, end);
    for (int i = start; i <= end; ++i)
        if (QListWidgetItem* token = item(i); token && token->toolTip().isEmpty())
            token->setToolTip(tokenDescription(token->text()));
    updateGrid();
}

void TTokenList::keyPressEvent(QKeyEvent* event)
{
    // Enter or Space on a token inserts it, as a double-click does.
    const int key = event->key();
    // This acts only when there is a current item. lbTokensDblClick also needs that item to be
    // selected, so Enter on a current but unselected token inserts nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentItem()) {
        emit itemDoubleClicked(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TFormatStringEdit::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter are accepted and dropped, so typing never puts a line break into the format
    // string.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TFormatStringEdit::insertFromMimeData(const QMimeData* source)
{
    // Each run of CR, LF, line separators and paragraph separators becomes one space, so "a\r\nb"
    // pastes as "a b". Data without text is ignored.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    if (source->hasText())
        insertPlainText(source->text().replace(lineBreaks, QStringLiteral(" ")));
}

TfmtFrame::TfmtFrame(const QString& name, MessageBoxes& boxes, const FormatLocale& locale, QWidget* parent)
    : QFrame(parent), m_locale(locale)
{
    setObjectName(name);
    // Both separator groups offer the same three choices and start on the first one, Comma.
    const QStringList separators = {QStringLiteral("Comma"), QStringLiteral("Space"), QStringLiteral("Tab")};

    rgSep1 = new TRadioGroup(QStringLiteral("Separator 1"), this);
    rgSep1->setObjectName(QStringLiteral("rgSep1"));
    rgSep1->setItems(separators);
    rgSep1->setItemIndex(0);
    rgSep2 = new TRadioGroup(QStringLiteral("Separator 2"), this);
    rgSep2->setObjectName(QStringLiteral("rgSep2"));
    rgSep2->setItems(separators);
    rgSep2->setItemIndex(0);

    GBDate = formatGroup(QStringLiteral("Date"), ebDate, pnDate, QStringLiteral("dd/mm/yy"), QStringLiteral("Date"), this);
    GBDate->setObjectName(QStringLiteral("GBDate"));
    ebDate->setObjectName(QStringLiteral("ebDate"));
    pnDate->setObjectName(QStringLiteral("pnDate"));
    GBTime = formatGroup(QStringLiteral("Time"), ebTime, pnTime, QStringLiteral("hh:nn:ss"), QStringLiteral("Time"), this);
    GBTime->setObjectName(QStringLiteral("GBTime"));
    ebTime->setObjectName(QStringLiteral("ebTime"));
    pnTime->setObjectName(QStringLiteral("pnTime"));

    GBFormatBuilder = new QGroupBox(QStringLiteral("Format Builder"), this);
    GBFormatBuilder->setObjectName(QStringLiteral("GBFormatBuilder"));
    Panel1 = new QWidget(GBFormatBuilder);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    btnClear = new QPushButton(QStringLiteral("Clear Format Strin&g"), Panel1);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setMinimumWidth(btnClear->sizeHint().width() + 8);  // never clipped
    Label6 = new QLabel(QStringLiteral("Tokens:"), Panel1);
    Label6->setObjectName(QStringLiteral("Label6"));
    lbTokens = new TTokenList(Panel1);
    lbTokens->setObjectName(QStringLiteral("lbTokens"));
    lbTokens->setSelectionMode(QAbstractItemView::SingleSelection);
    lbTokens->setAccessibleName(QStringLiteral("Tokens"));
    Label6->setBuddy(lbTokens);

    ebFormatString = new TFormatStringEdit(GBFormatBuilder);
    ebFormatString->setObjectName(QStringLiteral("ebFormatString"));
    ebFormatString->setAccessibleName(QStringLiteral("Format string"));
    // Tab moves focus out of the box instead of typing a tab character.
    ebFormatString->setTabChangesFocus(true);
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::Monospace);
    courier.setBold(true);
    ebFormatString->setFont(courier);
    QPalette colours = ebFormatString->palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::yellow);
    ebFormatString->setPalette(colours);

    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(btnClear);
    left->addWidget(Label6);
    left->addStretch(1);
    panelLayout->addLayout(left);
    panelLayout->addWidget(lbTokens, 1);

    auto* builderLayout = new QVBoxLayout(GBFormatBuilder);
    builderLayout->addWidget(Panel1);
    builderLayout->addWidget(ebFormatString, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(rgSep1);
    top->addWidget(rgSep2);
    top->addWidget(GBDate, 1);
    top->addWidget(GBTime, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GBFormatBuilder, 1);

    // Handlers are connected last, once every widget they use exists.
    connectHandlers(boxes);
}

void TfmtFrame::connectHandlers(MessageBoxes& boxes)
{
    // Each handler is connected through connectGuarded with the given message boxes. The lambda
    // captures by reference, and it is used only while this function runs.
    auto on = [&](auto* sender, auto signal, auto handler) { connectGuarded(sender, signal, this, boxes, handler); };
    on(rgSep1, &TRadioGroup::itemIndexChanged, [this] { cfgChanged(); });
    on(rgSep2, &TRadioGroup::itemIndexChanged, [this] { cfgChanged(); });
    // The separators and the format string only signal configChanged; the date and time edits also
    // redraw their previews first.
    on(ebFormatString, &QPlainTextEdit::textChanged, [this] { cfgChanged(); });
    on(ebDate, &QLineEdit::textChanged, [this] { ebDateChange(); });
    on(ebTime, &QLineEdit::textChanged, [this] { ebTimeChange(); });
    on(lbTokens, &QListWidget::itemDoubleClicked, [this] { lbTokensDblClick(); });
    on(btnClear, &QPushButton::clicked, [this] { btnClearClick(); });
}

void TfmtFrame::cfgChanged()
{
    emit configChanged();
}

void TfmtFrame::lbTokensDblClick()
{
    const QListWidgetItem* item = lbTokens->currentItem();
    if (!item || !item->isSelected())
        return;
    // The caret is the end of any selection; the selection itself stays.
    QTextCursor cursor = ebFormatString->textCursor();
    const QTextBlock line = ebFormatString->document()->findBlock(cursor.selectionEnd());
    const QString text = line.text();
    // selectionEnd is a position in the whole document; subtracting the line's start position
    // gives the column within the line.
    const int column = cursor.selectionEnd() - line.position();
    const QString left = text.left(column);
    const QString right = text.mid(column);
    // Example: in "[ESN] [DATE]" with the caret after "[ESN]", right is " [DATE]" and starts with
    // a blank, so " [TIME]" goes in, giving "[ESN] [TIME] [DATE]". With the caret at the end,
    // right is empty and "[TIME] " is appended.
    const QString token = right.startsWith(QLatin1Char(' ')) ? QLatin1Char(' ') + item->text() : item->text() + QLatin1Char(' ');

    // The line is replaced as a whole, which leaves the caret at its end.
    cursor.setPosition(line.position());
    cursor.setPosition(line.position() + int(text.size()), QTextCursor::KeepAnchor);
    cursor.insertText(left + token + right);
    ebFormatString->setTextCursor(cursor);
}

void TfmtFrame::btnClearClick()
{
    // Through the text cursor, so that Ctrl+Z brings the format back; an
    // empty box stays untouched and unchanged.
    if (ebFormatString->document()->isEmpty())
        return;
    QTextCursor cursor(ebFormatString->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
}

void TfmtFrame::ebDateChange()
{
    // Both previews use SampleInstants::Date. The date preview pairs it with LateTime and the time
    // preview with AfternoonTime, so each preview always shows the same instant, whatever format
    // is typed.
    pnDate->setText(FormatDateTime(ebDate->text(), SampleInstants::Date, SampleInstants::LateTime, m_locale));
    emit configChanged();
}

void TfmtFrame::ebTimeChange()
{
    pnTime->setText(FormatDateTime(ebTime->text(), SampleInstants::Date, SampleInstants::AfternoonTime, m_locale));
    emit configChanged();
}

void TfmtFrame::bindSettings(SettingControls& controls, const QString& prefix)
{
    // The keys are the page's prefix followed by the control's object name, such as the prefix and
    // "ebTime".
    controls.text(prefix + QStringLiteral("ebTime"), ebTime);
    controls.text(prefix + QStringLiteral("ebDate"), ebDate);
    controls.memo(prefix + QStringLiteral("ebFormatString"), ebFormatString);
    controls.radio(prefix + QStringLiteral("rgSep1"), rgSep1);
    controls.radio(prefix + QStringLiteral("rgSep2"), rgSep2);
    controls.alsoEdits(lbTokens);
    controls.alsoEdits(btnClear);
}

void TfmtFrame::FillTokenList(const QStringList& tokens)
{
    // Clearing first makes a repeated call replace the tokens, not add to them. The added items
    // pass through rowsInserted, which gives them tooltips and resizes the grid.
    lbTokens->clear();
    lbTokens->addItems(tokens);
}

void TfmtFrame::setSqlMode(bool sql)
{
    // SQL mode hides the whole format builder, while the separators and the date and time formats
    // stay visible.
    GBFormatBuilder->setVisible(!sql);
}
