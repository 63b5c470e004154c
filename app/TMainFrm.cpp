/*
 * The administration window: it builds the tabbed pages and the service controls, loads settings
 * through IMachineFiles into controls bound by SettingControls and the binder, and saves them back
 * with a single replace of the file. The constructor needs this order: build, bind, connect, then
 * FormCreate, which finds the data folder, loads and queries the service. FConfigChanged and
 * m_readOnly together decide the save button and the close prompt. m_serviceRequest keeps monitor
 * reports away from the buttons while a start or stop runs. m_savedAt and m_serviceState decide
 * when the restart banner goes away.
 */
#include "app/TMainFrm.h"

#include "app/TAdvancedPage.h"
#include "app/RecentHosts.h"
#include "app/TfrmSplash.h"
#include "database/ui/TDatabaseGroup.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "logview/ui/TLogPage.h"
#include "machine/MachineFiles.h"
#include "mail/TMAPIClass.h"
#include "mail/ui/TEmailPage.h"
#include "platform/Account.h"
#include "platform/SafeFile.h"
#include "platform/linux/SshConnection.h"
#include "service/ServiceContract.h"
#include "service/ServiceStateText.h"
#include "settings/SharedDataFolder.h"
#include "widgets/BusyCursor.h"
#include "widgets/Labels.h"
#include "widgets/TMessageBanner.h"
#include "widgets/TickImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A page in a frameless scroll area: below its natural size the page scrolls
// instead of squeezing its controls.
QScrollArea* scrollable(QWidget* page, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    // The area is named after its page, so each scroll area can be found by name like the page it
    // holds.
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);  // no tab stop of its own: Tab goes to the page's controls
    area->setWidget(page);
    return area;
}

const QString kChangedSuffix = QStringLiteral(" (Configurion Changed)");
const QString kPerUserSuffix = QStringLiteral(" - per-user");
// The smallest and the first window size; buildWindow and fitToScreen both cut them down to the
// screen's available area.
const QSize kMinimumSize(585, 463);
const QSize kFirstSize(980, 640);

} // namespace

// Uses the local machine's files; the other constructor takes any IMachineFiles implementation.
TMainFrm::TMainFrm(const Platform& platform, QWidget* parent)
    : TMainFrm(platform, std::make_unique<LocalMachineFiles>(), parent)
{
}

// m_service is handed m_clock and m_boxes, so the service calls report through the same boxes as
// the rest of the window.
TMainFrm::TMainFrm(const Platform& platform, std::unique_ptr<IMachineFiles> files, QWidget* parent)
    : QWidget(parent),
      m_platform(platform),
      m_files(std::move(files)),
      m_boxes(platform.messageBoxes, applicationTitleFor(platform.programFile.fileName())),
      m_locale(platform.userLocale.formatLocale()),
      m_service(platform.serviceManager, m_clock, m_boxes)
{
    setObjectName(QStringLiteral("MainFrm"));
    // Made before buildWindow, because the email page takes the images there and FormCreate hands
    // them to the database controls.
    TickImgLst = makeTickImages();
    // bindSettings needs the pages that buildWindow creates, and FormCreate loads through the
    // bindings, so these four steps cannot be reordered.
    buildWindow();
    showLabelsAsPlainText(this);
    bindSettings();
    connectHandlers();
    // Run guarded, so an error during start-up ends in a message box and the window still opens.
    runGuarded(m_boxes, [this] { FormCreate(); });
}

TMainFrm::~TMainFrm()
{
    // The same release order also applies when FormCreate stopped halfway.
    FormDestroy();
}

void TMainFrm::buildWindow()
{
    // The first size, and the minimum where the screen allows it, fit the
    // screen's available area: a scaled desktop may be smaller than both.
    const QSize area = screen() ? screen()->availableGeometry().size() : kFirstSize;
    setMinimumSize(kMinimumSize.boundedTo(area));
    resize(kFirstSize.boundedTo(area));

    pnAccessBanner = new TMessageBanner(TMessageBanner::Kind::Warning, QString(), this);
    pnAccessBanner->setObjectName(QStringLiteral("pnAccessBanner"));
    pnRestartBanner = new TMessageBanner(TMessageBanner::Kind::Information, QStringLiteral("&Restart service"), this);
    pnRestartBanner->setObjectName(QStringLiteral("pnRestartBanner"));
    pnRestartBanner->setText(QStringLiteral(
        "The settings are saved, but the running service still uses the settings it read when it started. "
        "Restart it to use the saved settings."));

    pnConnectionBanner = new TMessageBanner(TMessageBanner::Kind::Warning, QStringLiteral("R&econnect"), this);
    pnConnectionBanner->setObjectName(QStringLiteral("pnConnectionBanner"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TSLog = new TLogPage(m_boxes, *m_files, m_locale, PageControl1);
    TSFile = new TFilePage(m_boxes, m_platform.folderChooser, m_platform.appData.defaultOutputFolder(), PageControl1);
    TSData = new TDataFormatPage(m_boxes, m_locale, PageControl1);
    TSEmail = new TEmailPage(m_boxes, TickImgLst, PageControl1);
    tbAdvanced = new TAdvancedPage(m_boxes, m_locale, m_platform.webBrowser, PageControl1);
    PageControl1->addTab(TSLog, QStringLiteral("&Log"));
    // The log page is added as it is; every other page scrolls instead of shrinking.
    PageControl1->addTab(scrollable(TSFile, PageControl1), QStringLiteral("&File"));
    PageControl1->addTab(scrollable(TSData, PageControl1), QStringLiteral("&Data Format"));
    PageControl1->addTab(scrollable(TSEmail, PageControl1), QStringLiteral("E&Mail Settings"));
    PageControl1->addTab(scrollable(tbAdvanced, PageControl1), QStringLiteral("Adva&nced Settings"));
    // Index 0 is the log page, so 1 is the file page.
    PageControl1->setCurrentIndex(1);  // the window opens on "File"
    TSFile->ShowNetworkFolderNote(m_platform.appData.networkFolderNote());

    auto button = [this](const QString& name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* b = new QPushButton(style()->standardIcon(icon), caption, this);
        b->setObjectName(name);
        return b;
    };
    btnSaveSettings = button(QStringLiteral("btnSaveSettings"), QStringLiteral("&Save settings"), QStyle::SP_DialogSaveButton);
    btnSaveSettings->setEnabled(false);
    btnStart = button(QStringLiteral("btnStart"), QStringLiteral("S&tart Service"), QStyle::SP_MediaPlay);
    btnStart->setEnabled(false);
    btnStop = button(QStringLiteral("btnStop"), QStringLiteral("St&op Service"), QStyle::SP_MediaStop);
    btnStop->setEnabled(false);
    btnExit = button(QStringLiteral("btnExit"), QStringLiteral("E&xit"), QStyle::SP_DialogCloseButton);
    btnOtherMachine = new QToolButton(this);
    btnOtherMachine->setObjectName(QStringLiteral("btnOtherMachine"));
    btnOtherMachine->setText(QStringLiteral("Other machine"));
    btnOtherMachine->setToolTip(QStringLiteral("Open another window on the collector of a server administered before, "
                                               "over SSH (telvara-admin --host)"));
    btnOtherMachine->setPopupMode(QToolButton::InstantPopup);
    btnOtherMachine->setMenu(new QMenu(btnOtherMachine));
    // Both are held as members: FillOtherMachines calls whatever is stored here. By default they
    // read the account's recent hosts and start a detached copy of this program with the given
    // arguments.
    RecentHostList = [] { return RecentHosts().hosts(); };
    StartAnotherWindow = [](const QStringList& arguments) {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    };

    lbServiceState = new QLabel(this);
    lbServiceState->setObjectName(QStringLiteral("lbServiceState"));
    lbServiceState->setTextFormat(Qt::PlainText);
    cbStartWithSystem = new QCheckBox(QStringLiteral("Start wit&h the system"), this);
    cbStartWithSystem->setObjectName(QStringLiteral("cbStartWithSystem"));
    cbStartWithSystem->setEnabled(false);  // until the service manager says

    // The service's state and the start switch above the buttons: both rows
    // fit the window's smallest width.
    auto* service = new QHBoxLayout;
    service->addWidget(lbServiceState, 1);
    service->addWidget(cbStartWithSystem);
    auto* bar = new QHBoxLayout;
    bar->addWidget(btnSaveSettings);
    bar->addWidget(btnStart);
    bar->addWidget(btnStop);
    bar->addStretch(1);
    bar->addWidget(btnOtherMachine);
    bar->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnAccessBanner);
    layout->addWidget(pnRestartBanner);
    layout->addWidget(pnConnectionBanner);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(service);
    layout->addLayout(bar);

    on(btnSaveSettings, &QPushButton::clicked, [this] { btnSaveSettingsClick(); });
    on(btnExit, &QPushButton::clicked, [this] { btnExitClick(); });
    on(btnOtherMachine->menu(), &QMenu::aboutToShow, [this] { FillOtherMachines(); });
    on(btnStart, &QPushButton::clicked, [this] { btnStartClick(); });
    on(btnStop, &QPushButton::clicked, [this] { btnStopClick(); });
    on(cbStartWithSystem, &QCheckBox::toggled, [this] { cbStartWithSystemClick(); });
    on(pnRestartBanner, &TMessageBanner::actionClicked, [this] { btnRestartServiceClick(); });
    // m_reconnect returns an empty string on success, which hides the banner; a non-empty string
    // is the reason and is shown as a warning. With no reconnect set, the click only hides the
    // banner.
    on(pnConnectionBanner, &TMessageBanner::actionClicked, [this] {
        const QString why = m_reconnect ? m_reconnect() : QString();
        if (why.isEmpty())
            pnConnectionBanner->hide();
        else
            m_boxes.warning(why);
    });
    // Monitor reports run under runGuarded, so an error in handling them never crosses the event
    // loop.
    connect(&m_platform.serviceMonitor, &IServiceMonitor::stateChanged, this,
            [this](const ServiceState& state) { runGuarded(m_boxes, [&] { ServiceStateChange(state); }); });
    connect(&m_platform.serviceMonitor, &IServiceMonitor::enableFailed, this,
            [this](const QString& message) { runGuarded(m_boxes, [&] { m_boxes.warning(message); }); });
    auto* save = new QShortcut(QKeySequence::Save, this);
    // The shortcut follows the button, so it saves only when there are changes and the window is
    // not read-only.
    on(save, &QShortcut::activated, [this] {
        if (btnSaveSettings->isEnabled())
            btnSaveSettingsClick();
    });
}

void TMainFrm::bindSettings()
{
    // Each page binds its own settings; the key table says which exist.
    TSLog->bindSettings(m_controls);
    TSFile->bindSettings(m_controls);
    TSData->bindSettings(m_controls);
    TSEmail->bindSettings(m_controls);
    tbAdvanced->bindSettings(m_controls);
    for (const SettingControls::Binding& binding : m_controls.bindings())
        m_binder.bind(binding.name, {binding.access.get, binding.access.set});
    for (auto it = m_controls.defaults().cbegin(); it != m_controls.defaults().cend(); ++it)
        m_binder.setDefault(it.key(), it.value());
}

void TMainFrm::connectHandlers()
{
    // Each page wires its own controls and reports only that the settings changed.
    auto changed = [this] { SetConfigChanged(true); };
    connect(TSLog, &TLogPage::configChanged, this, changed);
    connect(TSFile, &TFilePage::configChanged, this, changed);
    connect(TSData, &TDataFormatPage::configChanged, this, changed);
    connect(TSEmail, &TEmailPage::configChanged, this, changed);
    connect(tbAdvanced, &TAdvancedPage::configChanged, this, changed);
    on(tbAdvanced, &TAdvancedPage::enableSqlClicked, [this] { cbEnableSQLClick(); });
}

void TMainFrm::FormCreate()
{
    // 1-3: the splash window covers start-up; the database object exists
    // before the settings are loaded, so that loading can hand it its string.
    frmSplash = new TfrmSplash;
    // Boxes shown while the splash is up take it as their owner until step 20 hands ownership
    // back.
    m_boxes.setOwner(frmSplash);  // every box of start-up shows above the splash
    TDatabaseGroup* database = tbAdvanced->GroupBox8;
    // The database object is created before LoadSettings, which needs it to receive the connection
    // string.
    DB = std::make_unique<T_DB>(m_boxes, m_platform.connectionDialog, database->databaseControls(&TickImgLst));
    database->useDatabase(DB.get());
    DB->setDriverList([this] { return m_files->odbcDrivers(); });
    frmSplash->show();
    // Lets the splash paint before the slow steps that follow.
    QApplication::processEvents();

    // 4-5
    TSEmail->FTransport = 1;
    // The title is the base, then " - per-user" in per-user mode, then " - srv" when the files
    // belong to a machine named srv.
    FCaptionBase = QStringLiteral("Telvara Administrator V") + GetVersionText();
    if (m_platform.appData.perUser())
        FCaptionBase += kPerUserSuffix;
    if (!m_files->machineName().isEmpty())
        FCaptionBase += QStringLiteral(" - ") + m_files->machineName();
    setWindowTitle(FCaptionBase);

    // 6: without the shared data folder there is nothing to load or save.
    bool haveDataFolder = FindSharedDataFolder();
    // When the folder cannot be found or created, nothing is loaded, the service buttons stay
    // disabled and the monitor never starts watching; the window still opens.
    if (!haveDataFolder) {
        ShowFirstUseGreeting();
        haveDataFolder = CreateSharedDataFolder();
        if (!haveDataFolder)
            m_boxes.error(QStringLiteral("Unable to create the shared data area. Please confirm you have privileges to "
                                         "write to shared data and restart the application"));
    }

    if (haveDataFolder) {
        TSEmail->FillTransportList();  // 7
        // 8: the format frames exist since the window was built, before its bindings.
        TSData->FillTokenLists();  // 9
        // Loaded after the token lists are filled and before the steps below that work from loaded
        // values.
        LoadSettings();    // 10
        TSFile->ApplyFileSplitRules();  // 11
        TSFile->UpdateIndexNote();
        for (TfmtFrame* frame : TSData->frames()) {  // 12
            frame->ebDateChange();
            frame->ebTimeChange();
        }
        tbAdvanced->GroupBox8->ebSQLDateTimeFormatChange();  // 13
        ApplySqlMode();  // 14
        TSEmail->SelectTransportByName(TSEmail->FTransportName);  // 15
        TSEmail->FMapi = std::make_unique<TMAPIClass>(m_boxes);  // 16
        TSEmail->ShowTransportPages();                           // 17
        // The steps above can emit configChanged while filling controls, so the mark is cleared
        // only after all of them.
        SetConfigChanged(false);  // 18
        // A failed query leaves both service buttons disabled, and the reason is shown once.
        if (!UpdateServiceButtons())  // 19
            m_boxes.warning(serviceProblem());
        ExplainReadOnlyAccess();
        // Monitoring starts only once the start-up query has set the buttons; from then on
        // ServiceStateChange keeps them current.
        m_platform.serviceMonitor.watch(QLatin1String(ServiceContract::ServiceName));  // live from here on
    }

    // 20
    m_boxes.setOwner(this);
    frmSplash->hide();
    delete frmSplash;
    frmSplash = nullptr;
}

QString TMainFrm::serviceProblem() const
{
    // The checks run from most to least specific: the manager gave no answer, there is no manager
    // at all, and only then is the service itself taken as not installed.
    if (m_service.managerDidNotAnswer())
        return QStringLiteral("The service manager did not answer");
    // Not the same as a missing service, and said as the status line says it.
    if (m_service.managerUnavailable())
        return withReason(QStringLiteral("No service manager: the service cannot be shown, started or stopped from "
                                         "this window."),
                          m_service.lastErrorText());
    QString reason = m_service.lastErrorText();
    // In per-user mode a hint is appended saying where the unit lives and what installs it.
    if (m_platform.appData.perUser())
        reason += QStringLiteral("\nIn per-user mode the service is the unit %1 in ~/.config/systemd/user/; "
                                 "scripts/run.sh installs it.")
                      .arg(QLatin1String(ServiceContract::SystemdUnit));
    return withReason(QStringLiteral("Telvara is not installed as a service. Please reinstall."), reason);
}

void TMainFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on the first show only, once the frame size is known; later shows keep wherever the
    // user moved the window.
    if (!m_fitted) {
        m_fitted = true;
        fitToScreen();
    }
}

void TMainFrm::fitToScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    // The frame, where the window system has told it by now, counts too.
    const QSize room = area.size() - (frameGeometry().size() - size());
    setMinimumSize(minimumSize().boundedTo(room));
    if (size().boundedTo(room) != size())
        resize(size().boundedTo(room));
    const QRect placed = frameGeometry();
    // The window is clamped into the area; qMax keeps a window wider than the area at the left
    // edge. With an area from 0 to 1279 and a width of 1000 placed at 500, x becomes 280.
    if (!area.contains(placed))
        move(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)),
             qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
}

void TMainFrm::FormDestroy()
{
    // The MAPI profile object is released first, the database object last.
    TSEmail->FMapi.reset();
    delete frmSplash;
    frmSplash = nullptr;
    DB.reset();
}

QString TMainFrm::GetVersionText() const
{
    return m_platform.programFile.versionText();
}

void TMainFrm::SetConfigChanged(bool value)
{
    // The save button stays off in read-only mode even when changes exist.
    FConfigChanged = value;
    setWindowTitle(value ? FCaptionBase + kChangedSuffix : FCaptionBase);
    btnSaveSettings->setEnabled(value && !m_readOnly);
}

void TMainFrm::cfgChanged()
{
    SetConfigChanged(true);
}

void TMainFrm::btnSaveSettingsClick()
{
    // SaveSettings shows its own warning; on failure the changed mark stays, so closing still
    // asks.
    if (!SaveSettings())
        return;
    SetConfigChanged(false);
    noteSavedWhileRunning();
}

void TMainFrm::noteSavedWhileRunning()
{
    // The collector reads the settings only when it starts. Before the
    // monitor has said anything, the buttons tell what the query found.
    const bool running = m_serviceState.kind == ServiceState::Kind::Running
                         || (m_serviceState.kind == ServiceState::Kind::Unknown && btnStop->isEnabled());
    if (!running)
        return;
    // ServiceStateChange compares the service's start time with this moment to decide when the
    // banner may go.
    m_savedAt = QDateTime::currentDateTimeUtc();
    pnRestartBanner->show();
}

void TMainFrm::btnExitClick()
{
    close();
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    // The answer comes back through canClose; an error reported by the guard leaves whatever value
    // it held when the error was thrown.
    runGuarded(m_boxes, [&] {
        canClose = true;
        FormCloseQuery(this, canClose);
    });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TMainFrm::FormCloseQuery(QObject*, bool& canClose)
{
    canClose = true;
    if (!FConfigChanged)
        return;
    // Yes saves and closes only if the save works; No closes without saving; Cancel, or any other
    // answer, keeps the window open.
    switch (m_boxes.warningQuestion(QStringLiteral("Changes have been made, do you want to save changes?"),
                                    BoxButtons::YesNoCancel, BoxAnswer::Yes)) {
    case BoxAnswer::No:
        return;
    case BoxAnswer::Yes:
        if (SaveSettings())
            return;
        m_boxes.warning(QStringLiteral("Unable to save changes, please check file permissions"));
        canClose = false;
        return;
    default:
        canClose = false;
        return;
    }
}

void TMainFrm::ShowFirstUseGreeting()
{
    m_boxes.captioned(QStringLiteral("Telvara"), BoxIcon::Information,
                      QStringLiteral("Thank you for installing Telvara.\r\n\r\n"
                                     "As this is the first time you may be using this version on this server, please "
                                     "remember to configure and save Telvara settings before running as a service.\r\n\r\n"
                                     "The Kestrane Telvara Team."));
}

void TMainFrm::LoadSettings()
{
    bool loaded = false;
    QString problem;
    try {
        ProfileDocument reader;
        const ProfileLoad read = m_files->readSettings(reader);
        // A missing file counts as loaded: the binder then works with an empty document and gets a
        // callback that can show the first-use greeting.
        loaded = read == ProfileLoad::Loaded || read == ProfileLoad::Missing;
        if (loaded)
            m_binder.load(reader, [this] { ShowFirstUseGreeting(); });
        else
            problem = profileProblem(read, m_files->settingsPath());
    } catch (const std::exception&) {
        // An exception is reported with the plain message only, because problem is still empty.
        loaded = false;
    }
    if (!loaded)
        m_boxes.warning(withReason(QStringLiteral("Unable to open configuration file for Reading"), problem));
}

bool TMainFrm::SaveSettings()
{
    // The 78 writes are applied to the file's text in memory, then the file is
    // replaced once: a failure or a crash never leaves half a save behind.
    bool saved = false;
    QString problem;
    try {
        // Without the shared data folder there is nowhere to save: never the working folder.
        ProfileDocument document;
        // With no folder the file is never read, so the branch below refuses the save instead of
        // writing relative to the working folder.
        const ProfileLoad read = m_files->folder().isEmpty() ? ProfileLoad::Unreadable : m_files->readSettings(document);
        if (m_files->folder().isEmpty()) {
            saved = false;
        } else if (read == ProfileLoad::Loaded || read == ProfileLoad::Missing) {
            // The binder writes into the document read from the current file, so only the bound
            // keys change.
            m_binder.save(document);
            // The window paints while another program holds the folder.
            const ProfileSave written = m_files->replaceSettings(
                document, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
            saved = written == ProfileSave::Saved;
            if (!saved)
                problem = profileProblem(written, m_files->settingsPath());
        } else {
            problem = profileProblem(read, m_files->settingsPath());
        }
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        m_boxes.warning(withReason(QStringLiteral("Unable to open configuration file for Writing"), problem));
        return false;
    }
    // Saved as typed; one line names what the collector will not take.
    const QStringList refused = TSEmail->RefusedValues();
    if (!refused.isEmpty())
        m_boxes.warning(QStringLiteral("Saved, but the service will refuse: ") + refused.join(QStringLiteral("; ")));
    return true;
}

void TMainFrm::ExplainReadOnlyAccess()
{
    // The account's own folder, or one it may change: nothing to explain.
    const bool here = m_files->machineName().isEmpty();
    // Nothing is explained for the local machine when running per-user or as the superuser, or
    // when the folder is writable.
    if ((here && (m_platform.appData.perUser() || Account::isSuperUser())) || m_files->mayWriteFolder())
        return;
    const QString group = QLatin1String(ServiceContract::AdminGroup);
    const QString folder = QDir::toNativeSeparators(FDataPath);
    // The command the box and the banner suggest, built from the admin group and this account's
    // name.
    const QString command = QStringLiteral("usermod -aG %1 %2").arg(group, m_files->accountName());
    m_boxes.information(
        QStringLiteral("Changes cannot be saved: only members of the group \"%1\" may change the settings in %2\n\n"
                       "To administer Telvara, ask an administrator of this computer to run\n"
                       "    %3\n"
                       "and then log in again.")
            .arg(group, folder, command));

    // What the box said stays in view, and the window offers no change that
    // could only fail.
    pnAccessBanner->setText(
        QStringLiteral("The settings cannot be read or changed: only members of the group \"%1\" may, and %2 is not "
                       "one. The values shown are not the service's settings. To administer Telvara, ask an "
                       "administrator of this computer to run   %3   and then log in again.")
            .arg(group, m_files->accountName(), command));
    pnAccessBanner->show();
    // m_readOnly keeps SetConfigChanged from enabling the save button again later.
    ShowSettingsReadOnly();
    TSLog->ShowUnreadable(QStringLiteral("The service's log cannot be read: only members of the group \"%1\" may "
                                         "read the files in %2")
                              .arg(group, folder));
}

void TMainFrm::ShowSettingsReadOnly()
{
    m_readOnly = true;
    m_controls.showReadOnly();
    btnSaveSettings->setEnabled(false);
}

bool TMainFrm::FindSharedDataFolder()
{
    // Another machine says where its folder is.
    if (m_files->knowsFolder()) {
        FDataPath = m_files->folder();
        return !FDataPath.isEmpty();
    }
    // Locally the folder is searched for, and the result is handed to the files even when the
    // search failed.
    const bool found = SharedDataFolder(m_platform.appData, m_boxes).find(FDataPath);
    m_files->setFolder(FDataPath);
    return found;
}

bool TMainFrm::CreateSharedDataFolder()
{
    // A folder that the files report is never created from this window.
    if (m_files->knowsFolder())
        return false;  // the package makes it there
    const bool created = SharedDataFolder(m_platform.appData, m_boxes).create(FDataPath);
    m_files->setFolder(FDataPath);
    return created;
}

bool TMainFrm::UpdateServiceButtons()
{
    const BusyCursor busy;
    // Both buttons are off during the query, so a failed query leaves neither Start nor Stop on.
    setServiceButtons(std::nullopt);
    bool running = false;
    if (!m_service.ServiceQuery(QString(), QLatin1String(ServiceContract::ServiceName), running))
        return false;
    setServiceButtons(running);
    return true;
}

void TMainFrm::setServiceButtons(std::optional<bool> running)
{
    // Comparing the optional means nullopt turns both buttons off, true enables only Stop and
    // false only Start.
    btnStart->setEnabled(running == false);
    btnStop->setEnabled(running == true);
}

std::optional<bool> TMainFrm::serviceButtons() const
{
    // The reverse of setServiceButtons; the result is what ServiceWait restores after a failed
    // request.
    if (btnStop->isEnabled())
        return true;
    if (btnStart->isEnabled())
        return false;
    return std::nullopt;
}

namespace {

// While the window waits on the service: the busy cursor, and no second
// request can start. A failed request leaves the buttons as they were.
class ServiceWait {
public:
    using SetButtons = std::function<void(std::optional<bool> running)>;
    ServiceWait(SetButtons set, std::optional<bool> before) : m_set(std::move(set)), m_before(before)
    {
        // Both buttons go off for the whole wait, so a second request cannot start.
        m_set(std::nullopt);
    }
    ~ServiceWait()
    {
        // Without done(), for example after an early return, the buttons go back to how they were
        // before the request.
        if (!m_done)
            m_set(m_before);
    }
    // The request succeeded: the caller sets the buttons.
    void done() { m_done = true; }

private:
    const BusyCursor m_busy;
    SetButtons m_set;
    std::optional<bool> m_before;
    bool m_done = false;
};

} // namespace

void TMainFrm::btnStartClick()
{
    requestService(true);
}

void TMainFrm::btnStopClick()
{
    requestService(false);
}

void TMainFrm::requestService(bool start)
{
    // While the window waits on its own request, the buttons are the wait's.
    m_serviceRequest = true;
    const auto done = qScopeGuard([this] { m_serviceRequest = false; });
    {
        ServiceWait wait([this](std::optional<bool> running) { setServiceButtons(running); }, serviceButtons());
        const QString service = QLatin1String(ServiceContract::ServiceName);
        // On failure the wait's destructor restores the buttons and the banner stays.
        if (!(start ? m_service.ServiceStart(QString(), service) : m_service.ServiceStop(QString(), service)))
            return;
        wait.done();
    }
    pnRestartBanner->hide();  // stopped, or started with the saved settings
    m_boxes.plain(start ? QStringLiteral("Started") : QStringLiteral("Stopped"));
    // After success the buttons follow the request instead of waiting for the monitor.
    setServiceButtons(start);
}

void TMainFrm::btnRestartServiceClick()
{
    m_serviceRequest = true;
    const auto done = qScopeGuard([this] { m_serviceRequest = false; });
    bool stopped = false;
    bool started = false;
    {
        ServiceWait wait([this](std::optional<bool> running) { setServiceButtons(running); }, serviceButtons());
        const QString service = QLatin1String(ServiceContract::ServiceName);
        stopped = m_service.ServiceStop(QString(), service);
        // Start is tried only after a successful stop.
        started = stopped && m_service.ServiceStart(QString(), service);
        if (!stopped)
            return;  // it still runs with the old settings: the banner stays
        wait.done();
    }
    // Stopped at least: the old settings are no longer in use.
    pnRestartBanner->hide();
    // If the stop worked but the start failed, the banner still goes and only Start is offered.
    setServiceButtons(started);
}

void TMainFrm::FillOtherMachines()
{
    QMenu* menu = btnOtherMachine->menu();
    menu->clear();
    // Each entry starts a separate copy of the program with the given arguments and warns if it
    // could not be started.
    auto offer = [this, menu](const QString& caption, const QStringList& arguments) {
        QAction* action = menu->addAction(caption);
        connectGuarded(action, &QAction::triggered, this, m_boxes, [this, arguments] {
            if (!StartAnotherWindow(arguments))
                m_boxes.warning(QStringLiteral("Another window could not be started."));
        });
    };
    const QString here = m_files->machineName();
    // A window on another machine offers a way back to this one with no arguments.
    if (!here.isEmpty())
        offer(QStringLiteral("This computer"), {});
    for (const QString& host : RecentHostList()) {
        QString why;
        const auto target = parseSshTarget(host, &why);
        // Entries that no longer parse are skipped, as is the server this window already shows.
        if (target && target->server != here)  // this window's server is here already
            offer(host, {QStringLiteral("--host"), host});
    }
    // The disabled entry keeps the menu from opening empty.
    if (menu->isEmpty())
        menu->addAction(QStringLiteral("No server administered yet: start with --host [user@]server"))->setEnabled(false);
}

void TMainFrm::ShowConnectionLost(std::function<QString()> reconnect)
{
    // The stored function runs when the banner's Reconnect action is clicked.
    m_reconnect = std::move(reconnect);
    pnConnectionBanner->setText(
        QStringLiteral("The connection to %1 was lost. The values shown stay as they are; changes are saved only "
                       "once it is back.")
            .arg(m_files->machineName()));
    pnConnectionBanner->show();
}

void TMainFrm::ServiceStateChange(const ServiceState& state)
{
    m_serviceState = state;
    lbServiceState->setText(serviceStateText(state));
    // The saved settings are in use once the service has stopped, or started
    // after the save.
    if (pnRestartBanner->isVisibleTo(this) && state.kind != ServiceState::Kind::Unknown
        && (state.kind != ServiceState::Kind::Running || (state.since.isValid() && state.since > m_savedAt)))
        pnRestartBanner->hide();
    {
        // Blocked, so that showing the state does not fire cbStartWithSystemClick and send the
        // same value back to the monitor.
        const QSignalBlocker silently(cbStartWithSystem);
        cbStartWithSystem->setChecked(state.enabled.value_or(false));
    }
    // The box can only be used when the state says whether the service is enabled.
    cbStartWithSystem->setEnabled(state.enabled.has_value());
    // During the window's own request, or while the state is unknown, the buttons stay as they
    // are.
    if (m_serviceRequest || state.kind == ServiceState::Kind::Unknown)
        return;
    // The rules of the query at start-up: running offers Stop, anything else
    // Start; without the service or its manager neither.
    const bool known = state.kind != ServiceState::Kind::NotInstalled && state.kind != ServiceState::Kind::NoManager;
    const bool running = state.kind == ServiceState::Kind::Running;
    setServiceButtons(known ? std::optional<bool>(running) : std::nullopt);
}

void TMainFrm::cbStartWithSystemClick()
{
    // Sends the box's new state to the monitor; a failure comes back through enableFailed as a
    // warning.
    m_platform.serviceMonitor.setStartWithSystem(cbStartWithSystem->isChecked());
}

void TMainFrm::ApplySqlMode()
{
    // The advanced page's box decides the mode for three pages at once.
    const bool sql = tbAdvanced->sqlEnabled();
    tbAdvanced->setSqlMode(sql);
    TSFile->setSqlMode(sql);
    TSData->setSqlMode(sql);
}

void TMainFrm::cbEnableSQLClick()
{
    ApplySqlMode();
    if (tbAdvanced->sqlEnabled())
        DB->Connect();  // an error it reports ends this handler before the mark
    // Changing the box counts as a settings change, because the box is itself a bound setting.
    SetConfigChanged(true);
}
