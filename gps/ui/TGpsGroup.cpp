/*
 * Builds the GPS group and wires its handlers. The diagnostics check enables the target boxes and
 * the map button, each target box is checked as a decimal in the user locale's separator whenever
 * it changes, and the map button opens the target in a browser. Every handler is connected through
 * connectGuarded with the group's message boxes, and the check and edit handlers emit
 * configChanged. bindSettings stores the check and the three texts under the widgets' object
 * names.
 */
#include "gps/ui/TGpsGroup.h"

#include "gps/Decimal.h"
#include "gps/MapAddress.h"
#include "platform/MessageBoxes.h"
#include "platform/UserLocale.h"
#include "platform/WebBrowser.h"
#include "widgets/HandlerGuard.h"
#include "widgets/Labels.h"
#include "widgets/SettingControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TGpsGroup::TGpsGroup(MessageBoxes& boxes, const FormatLocale& locale, IWebBrowser& browser, QWidget* parent)
    : QGroupBox(QStringLiteral("GPS"), parent), m_boxes(boxes), m_locale(locale), m_browser(browser)
{
    setObjectName(QStringLiteral("GroupBox4"));
    // The ampersand makes Alt+G the check's mnemonic.
    cbGPSDiagEn = new QCheckBox(QStringLiteral("Enable &GPS Diagnostics"), this);
    cbGPSDiagEn->setObjectName(QStringLiteral("cbGPSDiagEn"));

    GroupBox5 = new QGroupBox(QStringLiteral("Target"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto* form = new QFormLayout(GroupBox5);
    auto field = [&](const QString& label, const QString& name, const QString& text) {
        auto* edit = new QLineEdit(text, GroupBox5);
        edit->setObjectName(name);
        edit->setEnabled(false);
        edit->setMinimumWidth(100);
        form->addRow(label, edit);
        return edit;
    };
    ebTargetLatitude = field(QStringLiteral("Latitude"), QStringLiteral("ebTargetLatitude"), QStringLiteral("-37.8349 "));
    ebTargetLongitude = field(QStringLiteral("Longitude"), QStringLiteral("ebTargetLongitude"), QStringLiteral("145.1879 "));
    ebTargetRadius = field(QStringLiteral("Radius (Metres)"), QStringLiteral("ebTargetRadius"), QStringLiteral("50"));

    btnMap = new QToolButton(this);
    btnMap->setObjectName(QStringLiteral("btnMap"));
    btnMap->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    btnMap->setIconSize(QSize(24, 24));
    // The target boxes and this button start disabled; cbGPSDiagEnClick enables them once the
    // check is ticked.
    btnMap->setEnabled(false);
    describe(btnMap, QStringLiteral("Show on map"));

    auto* target = new QHBoxLayout;
    target->addWidget(GroupBox5, 1);
    target->addWidget(btnMap, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbGPSDiagEn);
    layout->addLayout(target);

    auto on = [this](auto* sender, auto signal, auto handler) { connectGuarded(sender, signal, this, m_boxes, handler); };
    on(cbGPSDiagEn, &QCheckBox::toggled, [this] { cbGPSDiagEnClick(); });
    // Each box is captured by value, so its handler knows which of the three changed.
    for (QLineEdit* box : {ebTargetLatitude, ebTargetLongitude, ebTargetRadius})
        on(box, &QLineEdit::textChanged, [this, box] { GPSTargetChange(box); });
    on(btnMap, &QToolButton::clicked, [this] { btnMapClick(); });
}

void TGpsGroup::cbGPSDiagEnClick()
{
    const bool enabled = cbGPSDiagEn->isChecked();
    // The casts give the initializer list a single element type, QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(ebTargetLatitude), static_cast<QWidget*>(ebTargetLongitude),
                       static_cast<QWidget*>(ebTargetRadius), static_cast<QWidget*>(btnMap)})
        w->setEnabled(enabled);
    emit configChanged();
}

void TGpsGroup::GPSTargetChange(QLineEdit* sender)
{
    // For an emptied box the inner call checks "0", which passes, and emits configChanged; this
    // outer call then checks "0" again and emits it a second time.
    if (sender->text().isEmpty())
        sender->setText(QStringLiteral("0"));  // runs this handler again, for "0"
    // The text is checked but never changed: with separator ',' "-37,8" passes and "-37.8" fails,
    // and with '.' the default "-37.8349 " passes because spaces around the number are allowed. A
    // failing value stays in the box and configChanged is still emitted.
    if (!isDecimal(sender->text(), m_locale.decimalSeparator)) {
        if (sender == ebTargetLatitude)
            m_boxes.error(QStringLiteral("GPS target latitude should be a decimal"));
        else if (sender == ebTargetLongitude)
            m_boxes.error(QStringLiteral("GPS target longitude should be a decimal"));
        else if (sender == ebTargetRadius)
            m_boxes.error(QStringLiteral("GPS target radius should be a decimal"));
    }
    emit configChanged();
}

void TGpsGroup::btnMapClick()
{
    // The coordinates go in as typed, even ones that failed the decimal check.
    const QUrl address = mapAddress(ebTargetLatitude->text(), ebTargetLongitude->text());
    // Without a browser the address is shown, to be opened elsewhere (the box's text can be selected).
    if (!m_browser.open(address))
        m_boxes.information(QStringLiteral("No web browser could be started. The map's address is:\r\n\r\n")
                            + address.toString(QUrl::FullyEncoded));
}

void TGpsGroup::bindSettings(SettingControls& controls)
{
    controls.check(QStringLiteral("cbGPSDiagEn"), cbGPSDiagEn);
    for (QLineEdit* edit : {ebTargetLatitude, ebTargetLongitude, ebTargetRadius})
        controls.text(edit->objectName(), edit);
}
