/*
 * Builds the find bar's two rows and turns its controls' Qt signals into the bar's own four
 * signals; it keeps no search state. The top row holds the label, the text, Previous, Next and
 * close; the lower one holds the options and the match count. Editing the text or toggling either
 * option becomes patternChanged, Enter and Next become findNext, Previous becomes findPrevious,
 * and the close button and Escape become closeRequested. The show-only-matching switch is
 * connected to nothing here, so whoever holds the bar must handle its toggled signal.
 */
#include "logview/ui/TLogFindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace {

// The parent must not be null: its style gives the icon, and it owns the button.
QToolButton* toolButton(const QString& name, const QString& caption, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TLogFindBar::TLogFindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FindBar"));
    // The & marks Alt+I; setBuddy below sends that shortcut's focus to the text field.
    auto* findLabel = new QLabel(QStringLiteral("F&ind:"), this);
    ebFind = new QLineEdit(this);
    ebFind->setObjectName(QStringLiteral("ebFind"));
    // Clearing with the button changes the text, which also raises patternChanged.
    ebFind->setClearButtonEnabled(true);
    findLabel->setBuddy(ebFind);
    cbRegularExpression = new QCheckBox(QStringLiteral("Re&gular expression"), this);
    cbRegularExpression->setObjectName(QStringLiteral("cbRegularExpression"));
    cbMatchCase = new QCheckBox(QStringLiteral("M&atch case"), this);
    cbMatchCase->setObjectName(QStringLiteral("cbMatchCase"));
    btnPrevious = toolButton(QStringLiteral("btnPrevious"), QStringLiteral("&Previous"), QStyle::SP_ArrowUp, this);
    btnPrevious->setToolTip(QStringLiteral("Previous match (Shift+F3)"));
    btnNext = toolButton(QStringLiteral("btnNext"), QStringLiteral("N&ext"), QStyle::SP_ArrowDown, this);
    btnNext->setToolTip(QStringLiteral("Next match (F3, Enter)"));
    lbMatches = new QLabel(this);
    lbMatches->setObjectName(QStringLiteral("lbMatches"));
    // Plain text, so a PCRE2 error message with < or & in it shows as written.
    lbMatches->setTextFormat(Qt::PlainText);
    cbOnlyMatching = new QCheckBox(QStringLiteral("Show onl&y matching lines"), this);
    cbOnlyMatching->setObjectName(QStringLiteral("cbOnlyMatching"));
    // The close button shows only its icon, so it gets an accessible name below.
    btnClose = toolButton(QStringLiteral("btnCloseFind"), QString(), QStyle::SP_TitleBarCloseButton, this);
    btnClose->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    btnClose->setAccessibleName(QStringLiteral("Close the find bar"));

    auto* top = new QHBoxLayout;
    // No margins, so the bar lines up with the page's other widgets.
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(findLabel);
    top->addWidget(ebFind, 1);
    top->addWidget(btnPrevious);
    top->addWidget(btnNext);
    top->addWidget(btnClose);
    auto* options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(cbRegularExpression);
    options->addWidget(cbMatchCase);
    options->addWidget(cbOnlyMatching);
    options->addStretch(1);
    options->addWidget(lbMatches);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(options);

    // textChanged fires for text set by code as well as typed text, so the pattern follows every
    // change.
    connect(ebFind, &QLineEdit::textChanged, this, &TLogFindBar::patternChanged);
    connect(cbRegularExpression, &QCheckBox::toggled, this, &TLogFindBar::patternChanged);
    connect(cbMatchCase, &QCheckBox::toggled, this, &TLogFindBar::patternChanged);
    connect(ebFind, &QLineEdit::returnPressed, this, &TLogFindBar::findNext);
    connect(btnNext, &QToolButton::clicked, this, &TLogFindBar::findNext);
    connect(btnPrevious, &QToolButton::clicked, this, &TLogFindBar::findPrevious);
    connect(btnClose, &QToolButton::clicked, this, &TLogFindBar::closeRequested);
}

void TLogFindBar::keyPressEvent(QKeyEvent* event)
{
    // Escape gets here only when the focused child leaves the key unhandled; every other key goes
    // to the base class.
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
