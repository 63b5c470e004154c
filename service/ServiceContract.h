#pragma once

// The names that the collector service and this window both rely on. The two
// programs share no code; these values are the agreement between them.
namespace ServiceContract {

inline constexpr char ServiceName[] = "MainFrm";               // the registered service
inline constexpr char SystemdUnit[] = "MainFrm.service";       // its systemd unit
inline constexpr char CompanyFolder[] = "Kestrane";            // under the machine-wide data folder
inline constexpr char ProductFolder[] = "Telvara";             // inside the company folder
inline constexpr char SettingsFileName[] = "Telvara.ini";      // in the product folder
inline constexpr char LogFileName[] = "telvaralog.txt";        // in the product folder

} // namespace ServiceContract
