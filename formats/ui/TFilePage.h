#pragma once

#include <QWidget>

class IFolderChooser;
class MessageBoxes;
class SettingControls;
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
    // `defaultOutputFolder`: where the chooser opens when the stored folder has nothing of it here.
    TFilePage(MessageBoxes& boxes, IFolderChooser& folderChooser, const QString& defaultOutputFolder,
              QWidget* parent = nullptr);

    void bindSettings(SettingControls& controls);
    // What this system says about output folders on other machines.
    void ShowNetworkFolderNote(const QString& note);
    // With SQL support the service writes these kinds to the database instead of files.
    void setSqlMode(bool sql);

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
    QLabel* lbPathProblem;  // why the chosen folder is missing, beside it
    QLabel* Label6;

    // A merged file wins over multiple files; merged Combined over merged
    // Log, Analogue and RS232. The rules only untick.
    void ApplyFileSplitRules();
    void cbMultiClick();
    void cbMergeClick();
    void UpdateIndexNote();
    void rgGenIdxClick();
    void btnSetPathClick();

    // The five rows that take part in the rules (Raw never does).
    QList<QCheckBox*> multiBoxes() const;
    QList<QCheckBox*> mergeBoxes() const;

signals:
    void configChanged();

private:
    void connectHandlers();

    MessageBoxes& m_boxes;
    IFolderChooser& m_folderChooser;
    QString m_defaultOutputFolder;
};
