/*
 * Builds the advanced settings page: an options group with three check boxes, the GPS group and
 * the database group. All of their edits are forwarded as configChanged, except the SQL box, which
 * emits enableSqlClicked so that the window can switch SQL mode on other pages too. bindSettings
 * registers the three boxes by object name and lets each group register its own controls, so the
 * object names set here serve as setting keys.
 */
#include "app/TAdvancedPage.h"

#include "database/ui/TDatabaseGroup.h"
#include "gps/ui/TGpsGroup.h"
#include "widgets/HandlerGuard.h"
#include "widgets/SettingControls.h"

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
    cbWorkOffline = new QCheckBox(QStringLiteral("&Work Offline"), GBOptions);
    cbWorkOffline->setObjectName(QStringLiteral("cbWorkOffline"));
    cbFormatterDisable = new QCheckBox(QStringLiteral("D&isable Formatter"), GBOptions);
    cbFormatterDisable->setObjectName(QStringLiteral("cbFormatterDisable"));
    cbEnableSQL = new QCheckBox(QStringLiteral("Enable S&QL Support"), GBOptions);
    cbEnableSQL->setObjectName(QStringLiteral("cbEnableSQL"));
    // Disabled, the box cannot be toggled by the user, but it is still bound below, so a loaded
    // value can check it.
    cbEnableSQL->setEnabled(false);  // the database features stay switched off
    // Neither option changes anything in this window: say what they are for.
    cbWorkOffline->setToolTip(QStringLiteral("A setting for the service (Offline under [DIAG]): the service reads it when "
                                             "it starts; this window only stores it."));
    cbFormatterDisable->setToolTip(QStringLiteral("A setting for the service (FormatterDisable under [DIAG]): the service "
                                                  "reads it when it starts; this window only stores it."));
    cbEnableSQL->setToolTip(QStringLiteral("Switched off: this version keeps the database features off, and every start "
                                           "clears this box. The connection string below is still stored."));
    auto* options = new QVBoxLayout(GBOptions);
    options->addWidget(cbWorkOffline);
    options->addWidget(cbFormatterDisable);
    options->addWidget(cbEnableSQL);

    // Each group gets the shared message boxes and locale; only the GPS group also gets the
    // browser.
    GroupBox4 = new TGpsGroup(boxes, locale, browser, this);
    GroupBox8 = new TDatabaseGroup(boxes, locale, this);

    // Options and GPS side by side, the database under them: the page fits
    // the window's smallest width.
    auto* top = new QHBoxLayout;
    top->addWidget(GBOptions);
    // Stretch 1 gives the GPS group the width that the options group does not need.
    top->addWidget(GroupBox4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The database group takes the spare height under the top row.
    layout->addWidget(GroupBox8, 1);

    // "Enable SQL Support" spans pages; the window handles it.
    connectGuarded(cbEnableSQL, &QCheckBox::toggled, this, boxes, [this] { emit enableSqlClicked(); });
    // These two only mark the settings as changed; nothing else in the window reacts to them.
    for (QCheckBox* box : {cbWorkOffline, cbFormatterDisable})
        connectGuarded(box, &QCheckBox::toggled, this, boxes, [this] { emit configChanged(); });
    // Signal-to-signal relays: the groups' own change reports reach the window as this page's
    // configChanged.
    connect(GroupBox4, &TGpsGroup::configChanged, this, &TAdvancedPage::configChanged);
    connect(GroupBox8, &TDatabaseGroup::configChanged, this, &TAdvancedPage::configChanged);
}

void TAdvancedPage::bindSettings(SettingControls& controls)
{
    // The object name is the setting key, so renaming a box renames its setting.
    for (QCheckBox* box : {cbWorkOffline, cbFormatterDisable, cbEnableSQL})
        controls.check(box->objectName(), box);
    // Each group binds its own controls into the same SettingControls.
    GroupBox4->bindSettings(controls);
    GroupBox8->bindSettings(controls);
}

bool TAdvancedPage::sqlEnabled() const
{
    // The checked state is the mode the window applies to the other pages.
    return cbEnableSQL->isChecked();
}

void TAdvancedPage::setSqlMode(bool sql)
{
    // Only the database group is switched here; the window switches the file and data format pages
    // itself.
    GroupBox8->setSqlMode(sql);
}
