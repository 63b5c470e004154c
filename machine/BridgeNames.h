#pragma once

// The file bridge that the window starts on a server over SSH and talks to
// as a D-Bus peer on the bridge's standard input and output. The version
// changes whenever a method or its meaning changes; both sides must agree.
namespace TelvaraBridge {

inline constexpr char Program[] = "telvara-bridge";
inline constexpr char Package[] = "telvara";
inline constexpr char ObjectPath[] = "/org/kestrane/Telvara1/Files";
inline constexpr char Interface[] = "org.kestrane.Telvara1.Files";
inline constexpr unsigned Version = 2;
// The most bytes one answer carries: the tail of a log and its lines, or one read.
inline constexpr long long MaxBytes = 1 << 20;

} // namespace TelvaraBridge
