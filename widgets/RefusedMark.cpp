/*
 * Marks a line edit by laying a child frame over it and putting the reason in its tooltip and
 * accessible description. The frame is found again by object name among the box's direct children,
 * so each box holds at most one, and the box's own tooltip waits in a dynamic property while the
 * mark stands.
 */
#include "widgets/RefusedMark.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace {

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
        // A child does not follow its parent's size by itself, so the box's resize events are
        // watched.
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
        // Saved only when the first mark goes on, so a second reason never overwrites the kept
        // tooltip with the first reason.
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
