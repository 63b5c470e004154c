/*
 * Builds the GPS group's widgets: a diagnostics check above a row that holds the Target box and a
 * map button. No signals are connected here, so the three target boxes and the button stay
 * disabled as created.
 */
#include "gps/TGpsGroup.h"

#include "app/Widgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TGpsGroup::TGpsGroup(QWidget* parent) : QGroupBox(QStringLiteral("GPS"), parent)
{
    setObjectName(QStringLiteral("GroupBox4"));
    cbGPSDiagEn = new QCheckBox(QStringLiteral("Enable GPS Diagnostics"), this);
    cbGPSDiagEn->setObjectName(QStringLiteral("cbGPSDiagEn"));

    GroupBox5 = new QGroupBox(QStringLiteral("Target"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto* form = new QFormLayout(GroupBox5);
    // Each field is a disabled line edit, at least 100 pixels wide, added as a labelled row of the
    // Target box's form under the given object name.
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
    // A standard style icon, so the button needs no image of its own.
    btnMap->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    btnMap->setIconSize(QSize(24, 24));
    btnMap->setEnabled(false);
    describe(btnMap, QStringLiteral("Show target on map"));

    auto* target = new QHBoxLayout;
    // The Target box takes the row's spare width, while the button keeps its size at the bottom
    // edge.
    target->addWidget(GroupBox5, 1);
    target->addWidget(btnMap, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbGPSDiagEn);
    layout->addLayout(target);
}
