/*
 * Builds one output-line format frame: two separator radio groups, date and time format boxes each
 * with a preview panel, and a format builder with a clear button, a token list and a monospaced
 * format string box. The constructor only creates and arranges widgets. Nothing here fills the
 * token list, updates the previews or connects signals, and cfgChanged only re-emits configChanged
 * for whoever calls it.
 */
#include "formats/TfmtFrame.h"

#include "app/TRadioGroup.h"
#include "app/Widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Creates a captioned group with an edit, prefilled with text, above a preview panel. Both are
// handed back through the reference parameters so the caller can name them, and what gives them
// the accessible names "<what> format" and "<what> preview".
QGroupBox* formatGroup(const QString& caption, QLineEdit*& edit, QLabel*& preview, const QString& text,
                       const QString& what, QWidget* parent)
{
    auto* group = new QGroupBox(caption, parent);
    edit = new QLineEdit(text, group);
    edit->setAccessibleName(what + QStringLiteral(" format"));
    preview = makePanel(QString(), group);
    preview->setAccessibleName(what + QStringLiteral(" preview"));
    // The preview is kept at least as tall as the edit, so an empty preview does not shrink its
    // row.
    preview->setMinimumHeight(edit->sizeHint().height());
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(edit);
    layout->addWidget(preview);
    return group;
}

} // namespace

TfmtFrame::TfmtFrame(const QString& name, QWidget* parent) : QFrame(parent)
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
    btnClear = new QPushButton(QStringLiteral("Clear Format String"), Panel1);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    Label6 = new QLabel(QStringLiteral("Tokens:"), Panel1);
    Label6->setObjectName(QStringLiteral("Label6"));
    lbTokens = new QListWidget(Panel1);
    lbTokens->setObjectName(QStringLiteral("lbTokens"));
    lbTokens->setSelectionMode(QAbstractItemView::SingleSelection);
    Label6->setBuddy(lbTokens);

    ebFormatString = new QPlainTextEdit(GBFormatBuilder);
    ebFormatString->setObjectName(QStringLiteral("ebFormatString"));
    ebFormatString->setAccessibleName(QStringLiteral("Format string"));
    // Tab moves focus out of the format string box instead of typing a tab character into it.
    ebFormatString->setTabChangesFocus(true);
    // The Monospace style hint lets Qt pick another fixed-width font where Courier is not
    // installed.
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
    // With stretch factors 2 and 1, Panel1 takes twice as much of the spare height as the format
    // string box.
    builderLayout->addWidget(Panel1, 2);
    builderLayout->addWidget(ebFormatString, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(rgSep1);
    top->addWidget(rgSep2);
    // Only the date and time groups stretch; the separator groups keep their preferred width.
    top->addWidget(GBDate, 1);
    top->addWidget(GBTime, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GBFormatBuilder, 1);
}

void TfmtFrame::cfgChanged()
{
    emit configChanged();
}
