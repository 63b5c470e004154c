#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TRadioGroup;

// The "File" page: names, splitting and merging of the output files, the
// serialised date/time choice and the output folder.
class TFilePage : public QWidget {
    Q_OBJECT
public:
    explicit TFilePage(QWidget* parent = nullptr);

    QGroupBox* GBFile;
    QGroupBox* GBFileGeneration;
    QGroupBox* GBPrefix;
    QGroupBox* GBSuffix;
    QGroupBox* GBMultiFiles;
    QGroupBox* GBMergedFile;
    QGroupBox* GroupBox10;

    // One row per kind of output: Raw, Log (Digital), History, Analogue, RS232, Combined.
    QLineEdit *ebRaw, *ebLog, *ebHistory, *ebAna, *ebSer, *Edit1;
    QLineEdit *ebSuffixRaw, *ebSuffixLog, *ebSuffixHis, *ebSuffixAna, *ebSuffixSer, *ebSuffixComb;
    QCheckBox *cbMultiRaw, *cbMultiLog, *cbMultiHis, *cbMultiAna, *cbMultiSer, *cbMultiCom;
    QCheckBox *cbMergeRaw, *cbMergeLog, *cbMergeHis, *cbMergeAna, *cbMergeSer, *cbMergeCom;

    TRadioGroup* rgGenIdx;
    QLabel* lblIndexNote;

    QGroupBox* GBFileOutputPath;
    QLabel* pnPath;
    QToolButton* btnSetPath;
    QLabel* Label6;
};
