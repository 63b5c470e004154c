/*
 * Builds and dresses the window's labels: framed panels, a heading style, a switch to plain text,
 * and a name for inputs without a label.
 */
#include "widgets/Labels.h"

#include <QLabel>

void showLabelsAsPlainText(QWidget* root)
{
    // Reaches every nested label, not only direct children; labels made after this call keep their
    // own format.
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
    // Where Impact is not installed, the sans-serif hint lets Qt choose a substitute.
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
