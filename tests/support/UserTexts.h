#pragma once

#include <QString>

// The texts that tests in several files compare against: box titles and
// messages, captions, the status line and the collector's log lines.
// Each is written here once, as the user sees it.
namespace UserText {

// The window's caption with the fake program file's version, and what a
// change adds to it.
inline const QString kCaption = QStringLiteral("Telvara Administrator V1.2.3.4");
inline const QString kChangedSuffix = QStringLiteral(" (Configurion Changed)");

// Box titles.
inline const QString kWarningTitle = QStringLiteral("Warning");
inline const QString kErrorTitle = QStringLiteral("Error");

// Start-up and the shared data folder.
inline const QString kGreeting = QStringLiteral(
    "Thank you for installing Telvara.\r\n\r\nAs this is the first time you may be using this version on this "
    "server, please remember to configure and save Telvara settings before running as a service.\r\n\r\n"
    "The Kestrane Telvara Team.");
inline const QString kNoSharedDataPath = QStringLiteral(
    "Failed to find the windows shared data path. Please check system access rights and restart application.");
inline const QString kNoSharedArea = QStringLiteral(
    "Unable to create the shared data area. Please confirm you have privileges to write to shared data and restart "
    "the application");
// Followed by the folder, then the reason on a second line.
inline const QString kProductFolderFailed =
    QStringLiteral("Failed to create 'product folder' in 'all users' folder, using ");
// The note under the output folder, as the fake platform gives it.
inline const QString kNetworkFolderNote = QStringLiteral(
    "Note: Mapped network drives are not supported. Please use fully qualified UNC path for networked servers.");

// The settings file and the log; the settings messages are followed by the
// reason and the file on a second line.
inline const QString kCannotReadSettings = QStringLiteral("Unable to open configuration file for Reading");
inline const QString kCannotWriteSettings = QStringLiteral("Unable to open configuration file for Writing");
inline const QString kSaveChangesQuestion = QStringLiteral("Changes have been made, do you want to save changes?");
inline const QString kLogWriteError = QStringLiteral("Error Writing Log File!");
inline const QString kLogUnwritable = QStringLiteral("Unable to write to the log file");

// The message transports, as the radio group and the settings file name them.
inline const QString kTransportMapi = QStringLiteral("Exchange (MAPI)");
inline const QString kTransportPop3 = QStringLiteral("POP3/SMTP");
inline const QString kTransportImap4 = QStringLiteral("IMAP4/SMTP");

// Units of the mail update interval.
inline const QString kHours = QStringLiteral("Hours");
inline const QString kDays = QStringLiteral("Days");

// The service: boxes, and the reasons that the fake service manager gives.
inline const QString kNotInstalled = QStringLiteral("Telvara is not installed as a service. Please reinstall.");
inline const QString kNeedAdmin = QStringLiteral("You need admin privileges");
inline const QString kManagerSilent = QStringLiteral("The service manager did not answer");
inline const QString kStarted = QStringLiteral("Started");
inline const QString kStopped = QStringLiteral("Stopped");
inline const QString kUnitNotFound = QStringLiteral("Unit MainFrm.service not found.");
inline const QString kAccessDenied = QStringLiteral("Access is denied.");

// The service's status line.
inline const QString kServiceRunning = QStringLiteral("Service: running");
inline const QString kServiceRunningSince = QStringLiteral("Service: running since ");  // then the time
inline const QString kServiceStopped = QStringLiteral("Service: stopped");
inline const QString kServiceKilled = QStringLiteral("Service: failed (signal, status 9)");
inline const QString kServiceNotInstalled = QStringLiteral("Service: not installed");
inline const QString kServiceNoManager = QStringLiteral("Service: no service manager");

// The collector's log: its first line, and the start of each mail check's line.
inline const QString kCollectorStarted = QStringLiteral("Telvara collector started");
inline const QString kMailCheck = QStringLiteral("Mail check");

} // namespace UserText
