#pragma once

// The package's privileged helper on the system bus, as the window and the
// helper program both know it: start, stop, restart and enable/disable of the
// collector's unit, each authorised by polkit. Plain C++ for the helper.
namespace TelvaraHelper {

inline constexpr char BusName[] = "org.kestrane.Telvara1";
inline constexpr char ObjectPath[] = "/org/kestrane/Telvara1";
inline constexpr char Interface[] = "org.kestrane.Telvara1.Service";
inline constexpr unsigned InterfaceVersion = 1;

} // namespace TelvaraHelper
