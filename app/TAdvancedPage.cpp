#include "app/TAdvancedPage.h"

#include "database/TDatabaseGroup.h"
#include "gps/TGpsGroup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TAdvancedPage::TAdvancedPage(MessageBoxes& boxes, const FormatLocale& locale, IWebBrowser& browser, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tbAdvanced"));
    GBOptions = new QGroupBox(QStringLiteral("Options"), this);
    GBOptions->setObjectName(QStringLiteral("GBOptions"));
    cbWorkOffline = new QCheckBox(QStringLiteral("Work Offline"), GBOptions);
    cbWorkOffline->setObjectName(QStringLiteral("cbWorkOffline"));
    cbFormatterDisable = new QCheckBox(QStringLiteral("Disable Formatter"), GBOptions);
    cbFormatterDisable->setObjectName(QStringLiteral("cbFormatterDisable"));
    cbEnableSQL = new QCheckBox(QStringLiteral("Enable SQL Support"), GBOptions);
    cbEnableSQL->setObjectName(QStringLiteral("cbEnableSQL"));
    cbEnableSQL->setEnabled(false);  // the database features stay switched off
    auto* options = new QVBoxLayout(GBOptions);
    options->addWidget(cbWorkOffline);
    options->addWidget(cbFormatterDisable);
    options->addWidget(cbEnableSQL);

    GroupBox4 = new TGpsGroup(boxes, locale, browser, this);
    GroupBox8 = new TDatabaseGroup(this);

    auto* left = new QVBoxLayout;
    left->addWidget(GBOptions);
    left->addWidget(GroupBox4);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(GroupBox8, 1);
}
