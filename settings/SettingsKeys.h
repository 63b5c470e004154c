#pragma once

#include <QString>
#include <array>
#include <span>

// The key table of the settings file: every key, its default, the control it
// is bound to and how loading sets that control. LoadSettings walks the rows in
// table order (from row 2); SaveSettings writes the keys in kWriteOrder.
namespace Settings {

enum class ValueType { String, Integer, Boolean };

enum class LoadRule {
    Greeting,      // row 1: true shows the first-use greeting; binds nothing
    Plain,         // set as a user would, so the control's handler runs
    Silent,        // set without running the control's handler
    Inverted,      // silent, and the control holds the inverse of the value
    Kept,          // stored in a field for start-up; touches no control
    SetUnchecked,  // nothing is read; the check box is set unchecked (plainly)
};

struct KeyRow {
    int row;                  // number in the key table, 1 to 79
    const char* section;      // the section written; also read unless SetUnchecked
    const char* key;          // the key as written; nullptr for a row that is never written
    const char* readAs;       // the key's spelling when read
    ValueType type;
    const char* defaultValue; // as the file would hold it ("1", "0", "-37.834900", ...)
    const char* binding;      // the bound control (frame controls as "frame.control")
    LoadRule rule;

    bool isRead() const { return rule != LoadRule::SetUnchecked; }
    bool isWritten() const { return key != nullptr; }
};

inline constexpr int RowCount = 79;
inline constexpr int WrittenKeyCount = 78;

// All rows, in load order (index = row - 1).
std::span<const KeyRow, RowCount> keyTable();
const KeyRow& row(int number);
// The row read as section/key (matched without regard to case); throws when
// the table has no such row.
const KeyRow& rowOf(const char* section, const char* key);

// The writing order of SaveSettings, as row numbers.
std::span<const int, WrittenKeyCount> writeOrder();

// The three transports, indexed by FTransport and stored by name.
inline constexpr int TransportCount = 3;
const std::array<QString, TransportCount>& TransportNames();
// The index of a stored transport name (matched without regard to case), or -1.
int transportIndex(const QString& name);

// Frame names used in bindings, in the order of the Data Format page's frames.
inline constexpr std::array<const char*, 4> FrameNames = {"fmtFrameDig", "fmtFrameAna", "fmtFrameSer", "fmtFrameCombined"};

// Bindings of the values that live outside controls.
inline constexpr char TransportBinding[] = "FTransport";           // read into the e-mail page's FTransportName, written from its FTransport
inline constexpr char ConnectionBinding[] = "DB.ConnectionString";

} // namespace Settings
