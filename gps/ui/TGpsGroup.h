#pragma once

#include <QGroupBox>

struct FormatLocale;
class IWebBrowser;
class MessageBoxes;
class QCheckBox;
class QLineEdit;
class QToolButton;
class SettingControls;

// The "GPS" group: the diagnostics switch and the target position.
class TGpsGroup : public QGroupBox {
    Q_OBJECT
public:
    TGpsGroup(MessageBoxes& boxes, const FormatLocale& locale, IWebBrowser& browser, QWidget* parent = nullptr);

    QCheckBox* cbGPSDiagEn;
    QGroupBox* GroupBox5;
    QLineEdit* ebTargetLatitude;
    QLineEdit* ebTargetLongitude;
    QLineEdit* ebTargetRadius;
    QToolButton* btnMap;

    void bindSettings(SettingControls& controls);

    void cbGPSDiagEnClick();
    // Checks the changed box's value as it is typed; an emptied box becomes "0".
    void GPSTargetChange(QLineEdit* sender);
    void btnMapClick();

signals:
    void configChanged();

private:
    MessageBoxes& m_boxes;
    const FormatLocale& m_locale;
    IWebBrowser& m_browser;
};
