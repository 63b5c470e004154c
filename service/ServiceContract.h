#pragma once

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
// entries): the collector runs as the user, administrators are members of the
// group, and the product folder belongs to root and the group, set-group-ID so
// that every file in it gets the group.
inline constexpr char AdminGroup[] = "telvara";
inline constexpr char ServiceUser[] = "telvara";
inline constexpr unsigned CompanyFolderMode = 0755;
inline constexpr unsigned ProductFolderMode = 02770;

} // namespace ServiceContract
