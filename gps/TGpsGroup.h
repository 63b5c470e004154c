#pragma once

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QToolButton;

// The "GPS" group: the diagnostics switch and the target position.
class TGpsGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TGpsGroup(QWidget* parent = nullptr);

    QCheckBox* cbGPSDiagEn;
    QGroupBox* GroupBox5;
    QLineEdit* ebTargetLatitude;
    QLineEdit* ebTargetLongitude;
    QLineEdit* ebTargetRadius;
    QToolButton* btnMap;
};
