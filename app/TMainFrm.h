#pragma once

#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "service/EventLoopClock.h"
#include "service/ServiceController.h"
#include "settings/SettingsBinder.h"
#include "widgets/HandlerGuard.h"
#include "widgets/SettingControls.h"

#include <QDateTime>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class IMachineFiles;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class T_DB;
class TAdvancedPage;
class TDataFormatPage;
class TFilePage;
class TEmailPage;
class TLogPage;
class TfmtFrame;
class TfrmSplash;
class TMessageBanner;

// The administration window: its pages, the bottom bar, start-up, change
// tracking, loading and saving the settings, and closing.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs the start-up sequence (FormCreate).
    explicit TMainFrm(const Platform& platform, QWidget* parent = nullptr);
    // The same on the files of a machine other than this one.
    TMainFrm(const Platform& platform, std::unique_ptr<IMachineFiles> files, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // Pages, in tab order.
    QTabWidget* PageControl1;
    TLogPage* TSLog;
    TFilePage* TSFile;
    TDataFormatPage* TSData;
    TEmailPage* TSEmail;
    TAdvancedPage* tbAdvanced;

    // Banners at the top of the window: why the settings are read-only, and
    // that the running service still has the settings it started with.
    TMessageBanner* pnAccessBanner;
    TMessageBanner* pnRestartBanner;
    // The link to another machine is gone; its action reconnects.
    TMessageBanner* pnConnectionBanner;

    // Another machine's link dropped: the banner offers `reconnect`, which
    // says why it failed, or nothing. What the window holds stays.
    void ShowConnectionLost(std::function<QString()> reconnect);
    // The menu of "Other machine", made as it opens.
    void FillOtherMachines();

    // Bottom bar.
    QPushButton* btnSaveSettings;
    QPushButton* btnStart;
    QPushButton* btnStop;
    QPushButton* btnExit;
    // Opens another window on a server administered before (--host), or on this machine.
    QToolButton* btnOtherMachine;
    // The servers it offers, and how it starts a window on one; a test sets its own.
    std::function<QStringList()> RecentHostList;
    std::function<bool(const QStringList& arguments)> StartAnotherWindow;
    QLabel* lbServiceState;         // the service's state in words, live
    QCheckBox* cbStartWithSystem;   // whether the service starts with the system

    // Fields.
    bool FConfigChanged = false;
    QString FCaptionBase;
    QString FDataPath;
    std::unique_ptr<T_DB> DB;

    // Lifecycle and change tracking.
    void FormCreate();
    void FormCloseQuery(QObject* sender, bool& canClose);
    void FormDestroy();
    void btnExitClick();
    void btnSaveSettingsClick();
    void SetConfigChanged(bool value);
    void cfgChanged();
    QString GetVersionText() const;

    // Database: the SQL switch spans pages.
    void ApplySqlMode();
    void cbEnableSQLClick();

    // The status images: 0 blank, 1 a green tick, 2 a red cross.
    QList<QPixmap> TickImgLst;

    // Settings and the shared data folder.
    void LoadSettings();
    bool SaveSettings();
    void ShowFirstUseGreeting();
    bool FindSharedDataFolder();
    bool CreateSharedDataFolder();
    // Tells a person who may not write the shared data folder why saving will
    // fail and how to join the administrators' group.
    void ExplainReadOnlyAccess();
    // Every setting shown but not editable, Save disabled: for a person who
    // may not read or change the settings.
    void ShowSettingsReadOnly();
    bool settingsReadOnly() const { return m_readOnly; }

    // The collector service.
    bool UpdateServiceButtons();
    void btnStartClick();
    void btnStopClick();
    // The service changed, here or elsewhere: the status line, the buttons
    // and "Start with the system" follow.
    void ServiceStateChange(const ServiceState& state);
    void cbStartWithSystemClick();
    // Stops and starts the service so that it reads the saved settings.
    void btnRestartServiceClick();

    MessageBoxes& boxes() { return m_boxes; }
    const SettingsBinder& settingsBinder() const { return m_binder; }
    const SettingControls& settingControls() const { return m_controls; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void bindSettings();
    void connectHandlers();
    // Starts or stops the collector service and shows the outcome.
    void requestService(bool start);
    // The one rule for the service buttons: Start when the service is known
    // to be stopped, Stop when it runs, neither when nothing is known.
    void setServiceButtons(std::optional<bool> running);
    // What the buttons say now, in the same terms.
    std::optional<bool> serviceButtons() const;
    // The start-up warning when the service cannot be queried, in the words of
    // the status line, with the system's reason.
    QString serviceProblem() const;
    // After a save: the running service still has the settings it started with.
    void noteSavedWhileRunning();
    // Keeps the first size and place within the screen's available area.
    void fitToScreen();

    // Connects a signal to a handler that runs under the general error report.
    template <class Sender, class Signal, class Handler>
    void on(Sender* sender, Signal signal, Handler handler)
    {
        connectGuarded(sender, signal, this, m_boxes, handler);
    }

    Platform m_platform;
    std::unique_ptr<IMachineFiles> m_files;  // the shared data folder's files, through one seam
    MessageBoxes m_boxes;
    const FormatLocale m_locale;
    SettingsBinder m_binder;
    SettingControls m_controls;
    EventLoopClock m_clock;
    ServiceController m_service;
    TfrmSplash* frmSplash = nullptr;
    bool m_serviceRequest = false;  // a start or stop of the window's own is under way
    bool m_readOnly = false;
    bool m_fitted = false;
    ServiceState m_serviceState;    // the last state the monitor reported
    QDateTime m_savedAt;
    std::function<QString()> m_reconnect;            // the save that the running service has not read
};
