/*
 * Helpers the window shares: setters that block signals or skip equal text, label factories, and a
 * red frame that flags a refused line edit. The frame is found again as the box's direct child
 * with the kMarkName object name, and while it shows, the box's earlier tooltip waits in a dynamic
 * property.
 */
#include "widgets/Widgets.h"

#include "widgets/TRadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {

// The object name lets the mark be found among the box's direct children, and the property holds
// the tooltip the box had before it was marked.
const char* const kMarkName = "refusedMark";
const char* const kOwnToolTip = "telvaraOwnToolTip";

// A red frame drawn over a box, following its size; clicks go through to the box.
class RefusedMark : public QWidget {
public:
    explicit RefusedMark(QWidget* box) : QWidget(box)
    {
        setObjectName(QLatin1String(kMarkName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(box->rect());
        // The box's resize events reach eventFilter, which keeps the frame the box's full size.
        box->installEventFilter(this);
        show();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2));
        // Inset by one pixel on each side, so the 2-wide pen stays inside the widget and is not
        // clipped.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

void markRefused(QLineEdit* box, const QString& reason)
{
    auto* mark = box->findChild<RefusedMark*>(QLatin1String(kMarkName), Qt::FindDirectChildrenOnly);
    if (reason.isEmpty()) {
        if (!mark)
            return;
        delete mark;
        box->setToolTip(box->property(kOwnToolTip).toString());
        box->setAccessibleDescription(QString());
        return;
    }
    if (!mark) {
        // The tooltip is saved only when no mark exists yet, so marking again with a new reason
        // does not store the earlier reason as the box's own tooltip.
        box->setProperty(kOwnToolTip, box->toolTip());
        new RefusedMark(box);
    }
    box->setToolTip(reason);
    box->setAccessibleDescription(reason);
}

bool isMarkedRefused(const QLineEdit* box)
{
    return box->findChild<RefusedMark*>(QLatin1String(kMarkName), Qt::FindDirectChildrenOnly) != nullptr;
}

void SetCheckedSilently(bool value, QCheckBox* box)
{
    const QSignalBlocker blocker(box);
    box->setChecked(value);
}

void SetItemIndexSilently(int value, TRadioGroup* group)
{
    const QSignalBlocker blocker(group);
    group->setItemIndex(value);
}

void setMemoText(QPlainTextEdit* memo, const QString& text)
{
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}

void showLabelsAsPlainText(QWidget* root)
{
    // Only labels that exist now are changed, and labels added later keep their own format.
    for (QLabel* label : root->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

QLabel* makePanel(const QString& caption, QWidget* parent)
{
    auto* panel = new QLabel(caption, parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMargin(3);
    panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return panel;
}

QLabel* makeHeading(const QString& caption, QWidget* parent)
{
    auto* heading = new QLabel(caption, parent);
    QFont font(QStringLiteral("Impact"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(16);
    font.setBold(true);
    heading->setFont(font);
    heading->setAutoFillBackground(true);
    heading->setBackgroundRole(QPalette::Dark);
    heading->setForegroundRole(QPalette::BrightText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setMargin(4);
    return heading;
}

void describe(QWidget* widget, const QString& name)
{
    widget->setAccessibleName(name);
    widget->setToolTip(name);
}

BusyCursor::BusyCursor()
{
    // Each instance pushes one override cursor and its destructor pops one, so nested instances
    // restore in reverse order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}
