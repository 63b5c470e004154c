#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The names that the collector service and the window both rely on: the
// agreement between the two programs, which both compile from this header.
namespace ServiceContract {

inline constexpr char MachineStateFolder[] = "/var/lib";       // machine-wide state, holds the company folder
inline constexpr char ServiceName[] = "MainFrm";               // the registered service
inline constexpr char SystemdUnit[] = "MainFrm.service";       // its systemd unit
inline constexpr char CompanyFolder[] = "Kestrane";            // under the machine-wide data folder
inline constexpr char ProductFolder[] = "Telvara";             // inside the company folder
inline constexpr char SettingsFileName[] = "Telvara.ini";      // in the product folder
inline constexpr char LogFileName[] = "telvaralog.txt";        // in the product folder


// The installation's accounts and folder modes (its sysusers.d and tmpfiles.d
// entries): the collector runs as its own user, outside the administrators'
// group, administrators are members of the group, and the product folder
// belongs to root and the group, set-group-ID so that every file in it gets
// the group. The collector may read the settings and append to the log
// through ACL entries of its own, and nothing more.
inline constexpr char AdminGroup[] = "telvara";
inline constexpr char ServiceUser[] = "telvara-collector";
inline constexpr unsigned CompanyFolderMode = 0755;
inline constexpr unsigned ProductFolderMode = 02770;

// Per-user mode (--user): one account runs both programs on a folder of its
// own, with its own service manager (systemctl --user). The folder and its
// files are the account's alone.
inline constexpr char PerUserOption[] = "user";
inline constexpr char UserDataHomeVariable[] = "XDG_DATA_HOME";  // holds the company folder
inline constexpr char UserDataHomeDefault[] = ".local/share";    // under the home folder, when unset
inline constexpr unsigned UserFolderMode = 0700;
inline constexpr unsigned UserFileMode = 0600;

// The base folder of per-user mode, as the XDG base directory rules give it:
// $XDG_DATA_HOME when it is an absolute path, otherwise ~/.local/share.
inline std::string userStateFolder()
{
    const char* data = std::getenv(UserDataHomeVariable);
    if (data && data[0] == '/')
        return data;
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/')
        home = variable;
    else if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir)
        home = account->pw_dir;
    return home + '/' + UserDataHomeDefault;
}

} // namespace ServiceContract
