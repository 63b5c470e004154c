#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class TDatabaseGroup;
class TGpsGroup;

// The "Advanced Settings" page: options, the GPS group and the database group.
class TAdvancedPage : public QWidget {
    Q_OBJECT
public:
    explicit TAdvancedPage(QWidget* parent = nullptr);

    QGroupBox* GBOptions;
    QCheckBox* cbWorkOffline;
    QCheckBox* cbFormatterDisable;
    QCheckBox* cbEnableSQL;
    TGpsGroup* GroupBox4;
    TDatabaseGroup* GroupBox8;
};
