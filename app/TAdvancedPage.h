#pragma once

#include <QWidget>

struct FormatLocale;
class IWebBrowser;
class MessageBoxes;
class QCheckBox;
class QGroupBox;
class TDatabaseGroup;
class TGpsGroup;

// The "Advanced Settings" page: options, the GPS group and the database group.
class TAdvancedPage : public QWidget {
    Q_OBJECT
public:
    TAdvancedPage(MessageBoxes& boxes, const FormatLocale& locale, IWebBrowser& browser, QWidget* parent = nullptr);

    QGroupBox* GBOptions;
    QCheckBox* cbWorkOffline;
    QCheckBox* cbFormatterDisable;
    QCheckBox* cbEnableSQL;
    TGpsGroup* GroupBox4;
    TDatabaseGroup* GroupBox8;

signals:
    void configChanged();
};
