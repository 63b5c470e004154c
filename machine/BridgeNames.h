#pragma once

#include <string_view>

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

// Each method with the D-Bus signatures of what it takes and what it answers:
// the bridge serves them so, and the window takes an answer of another shape
// for an error.
struct Method {
    std::string_view name;
    const char* arguments = "";
    const char* answer = "";
};
inline constexpr Method Methods[] = {
    {"Hello", "u", "usbs"},  // the same in every version: it tells the versions apart
    {"ReadSettings", "", "iayi"},
    {"ReplaceSettings", "ay", "ii"},
    {"OpenLog", "b", "iusxxx"},
    {"CloseLog", "u", ""},
    {"Size", "u", "x"},
    {"CountLines", "u", "bxx"},
    {"StartOfLastLines", "uxx", "bxaxay"},
    {"IndexLines", "ux", "baxxay"},
    {"Read", "uxx", "ay"},
    {"FindLines", "usbbxxxi", "au"},
    {"ClearLog", "ay", "ii"},
    {"CreateFolders", "s", "i"},
    {"Folders", "s", "siasb"},
    {"OdbcDrivers", "", "as"},
};
// The method of that name; one without a name for a name that is not one.
constexpr Method method(std::string_view name)
{
    for (const Method& m : Methods)
        if (m.name == name)
            return m;
    return {};
}

} // namespace TelvaraBridge
