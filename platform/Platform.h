#pragma once

#include "platform/AppDataFolder.h"
#include "platform/ConnectionDialog.h"
#include "platform/FolderChooser.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramFile.h"
#include "platform/ServiceManager.h"
#include "platform/ServiceMonitor.h"
#include "platform/UserLocale.h"
#include "platform/WebBrowser.h"

// Everything the window asks of the operating system, handed in as one
// bundle: main() builds it from the Linux implementations, tests from fakes.
struct Platform {
    IAppDataFolder& appData;
    IMessageBoxSeam& messageBoxes;
    IProgramFile& programFile;
    IServiceManager& serviceManager;
    IUserLocale& userLocale;
    IFolderChooser& folderChooser;
    IWebBrowser& webBrowser;
    IConnectionDialog& connectionDialog;
    IServiceMonitor& serviceMonitor;
};
