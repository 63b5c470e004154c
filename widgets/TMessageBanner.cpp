#include "widgets/TMessageBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TMessageBanner::TMessageBanner(Kind kind, const QString& buttonCaption, QWidget* parent)
    : QFrame(parent), btnAction(nullptr)
{
    const bool warning = kind == Kind::Warning;
    // A tinted frame, as desktop message widgets draw it, so that it reads
    // as a note about the window rather than one of its settings.
    const QColor tint = warning ? QColor(0xf6, 0x74, 0x00) : QColor(0x3d, 0xae, 0xe9);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette colours = palette();
    QColor background = tint;
    background.setAlpha(48);
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setStyleSheet(QStringLiteral("TMessageBanner { border: 1px solid %1; border-radius: 4px; }").arg(tint.name()));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("lbIcon"));
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize) * 2;
    icon->setPixmap(style()->standardIcon(warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation)
                        .pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setTextFormat(Qt::PlainText);
    lbText->setWordWrap(true);
    lbText->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a command in it can be copied

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(lbText, 1);
    if (!buttonCaption.isEmpty()) {
        btnAction = new QPushButton(buttonCaption, this);
        btnAction->setObjectName(QStringLiteral("btnAction"));
        layout->addWidget(btnAction, 0, Qt::AlignVCenter);
        connect(btnAction, &QPushButton::clicked, this, &TMessageBanner::actionClicked);
    }
    hide();  // shown when there is something to say
}

void TMessageBanner::setText(const QString& text)
{
    lbText->setText(text);
}

QString TMessageBanner::text() const
{
    return lbText->text();
}
