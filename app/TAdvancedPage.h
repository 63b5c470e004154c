#pragma once

#include <QWidget>

struct FormatLocale;
class IWebBrowser;
class MessageBoxes;
class QCheckBox;
class QGroupBox;
class SettingControls;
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

    void bindSettings(SettingControls& controls);
    bool sqlEnabled() const;
    void setSqlMode(bool sql);

signals:
    void configChanged();
    // "Enable SQL Support" was switched: it spans pages, so the window handles it.
    void enableSqlClicked();
};
