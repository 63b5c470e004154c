/*
 * Defines the 79-row key table behind the Settings lookups, the order in which save writes 78 of
 * those rows, and the transport names. The table is constexpr and its numbering is checked at
 * compile time, so row(n) can index it directly. keyTable and row serve the binder's load walk,
 * writeOrder serves its save walk, and rowOf finds a row by the section and spelling it is read
 * under.
 */
#include "settings/SettingsKeys.h"

#include "mail/MailPorts.h"

#include <stdexcept>

namespace Settings {
namespace {

using enum ValueType;
using enum LoadRule;

// Placeholders for the mail defaults: reserved example names.
#define INCOMING_HOST "mail.example.com"
// Each of these macros expands into the table as a plain string literal, so changing one changes
// every row that uses it; RECIPIENT, for instance, is the default of both SMTP/To and MAPI/To.
#define OUTGOING_HOST "smtp.example.com"
#define RECIPIENT "collector@example.com"
#define SENDER "telvara@example.com"
#define SMTP_ACCOUNT "telvara@example.com"

// A format frame's five rows: TimeString, DateString, FormatString, Separator1, Separator2.
#define FRAME_ROWS(first, section, frame, format)                                                        \
    {first, section, "TimeString", "TimeString", String, "hh:nn:ss", frame ".ebTime", Plain},            \
    {first + 1, section, "DateString", "DateString", String, "dd/mm/yy", frame ".ebDate", Plain},        \
    {first + 2, section, "FormatString", "FormatString", String, format, frame ".ebFormatString", Plain}, \
    {first + 3, section, "Separator1", "Separator1", Integer, "0", frame ".rgSep1", Plain},              \
    {first + 4, section, "Separator2", "Separator2", Integer, "1", frame ".rgSep2", Plain}

// Each row's number must equal its index plus one, which the static_assert below enforces.
// FRAME_ROWS adds five consecutive rows starting at its first argument, so FRAME_ROWS(25, ...)
// fills rows 25 to 29 and the next entry must be numbered 30. Row 64 has a null key and is read as
// nothing, so it is neither read nor written. Rows 71 and 78 are written under their keys, but
// because they are SetUnchecked, loading sets their check boxes unchecked instead of reading them.
constexpr std::array<KeyRow, RowCount> kTable = {{
    {1, "GENERAL", "FirstTimeUse", "FirstTimeUse", Boolean, "0", "", Greeting},
    {2, "EMAIL", "UpdateInterval", "UpdateInterval", String, "1", "ebUpdateInterval", Plain},
    {3, "EMAIL", "UpdateUnitIdx", "UpdateUnitIdx", Integer, "2", "cbUpdateUnits", Plain},
    {4, "EMAIL", "DeleteEmail", "DeleteEmail", Boolean, "1", "cbLeaveOnServer", Inverted},
    {5, "EMAIL", "Transport", "Transport", String, "POP3/SMTP", TransportBinding, Kept},
    {6, "POP3", "Server", "Server", String, INCOMING_HOST, "ebPOP3Server", Plain},
    {7, "POP3", "Account", "Account", String, "YourName", "ebPOP3Account", Plain},
    {8, "POP3", "Password", "Password", String, "Tarnwick", "ebPOP3Password", Plain},
    {9, "POP3", "Port", "Port", String, mailports::Pop3.plain, "ebPOP3Port", Plain},
    {10, "POP3", "SSL", "SSL", Boolean, "0", "cbPOP3SSL", Silent},
    {11, "IMAP4", "Server", "Server", String, INCOMING_HOST, "ebIMAP4Server", Plain},
    {12, "IMAP4", "Account", "Account", String, "YourName", "ebIMAP4Account", Plain},
    {13, "IMAP4", "Password", "Password", String, "Tarnwick", "ebIMAP4Password", Plain},
    {14, "IMAP4", "Port", "Port", String, mailports::Imap4.plain, "ebIMAP4Port", Plain},
    {15, "IMAP4", "SSL", "SSL", Boolean, "0", "cbIMAP4SSL", Silent},
    {16, "SMTP", "To", "To", String, RECIPIENT, "ebSMTP_TO", Plain},
    {17, "SMTP", "From", "From", String, SENDER, "ebSMTP_FROM", Plain},
    {18, "SMTP", "Server", "Server", String, OUTGOING_HOST, "ebSMTPServer", Plain},
    {19, "SMTP", "Account", "Account", String, SMTP_ACCOUNT, "ebSMTPAccount", Plain},
    {20, "SMTP", "Password", "Password", String, "Tarnwick", "ebSMTPPassword", Plain},
    {21, "SMTP", "Port", "Port", String, mailports::Smtp.plain, "ebSMTPPort", Plain},
    {22, "SMTP", "SSL", "SSL", Boolean, "0", "cbSMTPSSL", Silent},
    // The caption of a label: setting it runs no handler.
    {23, "MAPI", "MAPIProfile", "MapiProfile", String, "Profile not set", "lbProfileInUse", Plain},
    {24, "MAPI", "To", "To", String, RECIPIENT, "ebMAPI_To", Plain},
    FRAME_ROWS(25, "FORMAT", "fmtFrameDig",
               "[ESN][SEP1][DATE][SEP2][TIME][SEP1][INTERVAL][SEP1][SCALED1][SEP1][SCALED2][SEP1][SCALED3][SEP1][SCALED4]"),
    FRAME_ROWS(30, "FORMAT_ANA", "fmtFrameAna", "[ESN][SEP1][DATE][SEP2][TIME][SEP1][SCALED1]"),
    FRAME_ROWS(35, "FORMAT_SER", "fmtFrameSer", "[ESN][SEP1][DATE][SEP2][TIME][SEP1][PARAM1][SEP1][PARAM2]"),
    FRAME_ROWS(40, "FORMAT_COMB", "fmtFrameCombined",
               "[ESN][SEP1][DATE][SEP2][TIME][SEP1][SCALED1][SEP1][SCALED2][SEP1][SCALED3]"),
    {45, "FORMAT", "SQLDTString", "SQLDTString", String, "yyyymmdd hh:nn:ss", "ebSQLDateTimeFormat", Plain},
    {46, "FILE", "PrefixRaw", "PrefixRaw", String, "R-", "ebRaw", Plain},
    {47, "FILE", "PrefixLog", "PrefixLog", String, "L-", "ebLog", Plain},
    {48, "FILE", "PrefixHistory", "PrefixHistory", String, "H-", "ebHistory", Plain},
    {49, "FILE", "PrefixAna", "PrefixAna", String, "A-", "ebAna", Plain},
    {50, "FILE", "PrefixSer", "PrefixSer", String, "S-", "ebSer", Plain},
    {51, "FILE", "SuffixRaw", "SuffixRaw", String, ".TXT", "ebSuffixRaw", Plain},
    {52, "FILE", "SuffixLog", "SuffixLog", String, ".TXT", "ebSuffixLog", Plain},
    {53, "FILE", "SuffixAna", "SuffixAna", String, ".TXT", "ebSuffixAna", Plain},
    {54, "FILE", "SuffixHis", "SuffixHis", String, ".TXT", "ebSuffixHis", Plain},
    {55, "FILE", "SuffixSer", "SuffixSer", String, ".TXT", "ebSuffixSer", Plain},
    {56, "FILE", "SuffixComb", "SuffixComb", String, ".TXT", "ebSuffixComb", Plain},
    {57, "FILE", "Path", "Path", String, "C:\\TelvaraData\\TelvaraLogs", "pnPath", Plain},
    {58, "FILE", "MultiRaw", "MultiRaw", Boolean, "0", "cbMultiRaw", Plain},
    {59, "FILE", "MultiLog", "MultiLog", Boolean, "0", "cbMultiLog", Plain},
    {60, "FILE", "MultiAna", "MultiAna", Boolean, "0", "cbMultiAna", Plain},
    {61, "FILE", "MultiHis", "MultiHIs", Boolean, "0", "cbMultiHis", Plain},
    {62, "FILE", "MultiSer", "MultiSer", Boolean, "0", "cbMultiSer", Plain},
    {63, "FILE", "MultiComb", "MultiComb", Boolean, "0", "cbMultiCom", Plain},
    {64, "", nullptr, "", Boolean, "0", "cbMergeRaw", SetUnchecked},
    {65, "FILE", "MergedLog", "MergedLog", Boolean, "0", "cbMergeLog", Plain},
    {66, "FILE", "MergedAna", "MergedAna", Boolean, "0", "cbMergeAna", Plain},
    {67, "FILE", "MergedHis", "MergedHis", Boolean, "0", "cbMergeHis", Plain},
    {68, "FILE", "MergedSer", "MergedSer", Boolean, "0", "cbMergeSer", Plain},
    {69, "FILE", "MergedComb", "MergedComb", Boolean, "0", "cbMergeCom", Plain},
    {70, "FILE", "GenIndex", "GenIndex", Integer, "0", "rgGenIdx", Silent},
    {71, "GPS", "WantResult", "", Boolean, "0", "cbGPSDiagEn", SetUnchecked},
    {72, "GPS", "TargetLat", "TargetLat", String, "-37.834900", "ebTargetLatitude", Plain},
    {73, "GPS", "TargetLon", "TargetLon", String, "145.187850", "ebTargetLongitude", Plain},
    {74, "GPS", "MaxError", "MaxError", String, "50.0", "ebTargetRadius", Plain},
    {75, "DIAG", "Offline", "Offline", Boolean, "0", "cbWorkOffline", Plain},
    {76, "DIAG", "FormatterDisable", "FormatterDisable", Boolean, "0", "cbFormatterDisable", Plain},
    {77, "SQL", "Connection", "Connection", String, "", ConnectionBinding, Plain},
    {78, "SQL", "Enabled", "", Boolean, "0", "cbEnableSQL", SetUnchecked},
    {79, "LOG", "verbose", "verbose", Boolean, "0", "cbVerbose", Plain},
}};

// The writing order differs from the table order in places. MAPI rows 23 and 24 come straight
// after EMAIL, the prefixes run 46, 47, 49, 50 and then 48, and SQL writes 78 before 77. The list
// holds every row except 64, so it gives exactly WrittenKeyCount entries.
constexpr std::array<int, WrittenKeyCount> kWriteOrder = {
    1,                                  // GENERAL
    2, 3, 4, 5,                         // EMAIL
    23, 24,                             // MAPI
    6, 7, 8, 9, 10,                     // POP3
    11, 12, 13, 14, 15,                 // IMAP4
    16, 17, 18, 19, 20, 21, 22,         // SMTP
    25, 26, 27, 28, 29,                 // FORMAT
    30, 31, 32, 33, 34,                 // FORMAT_ANA
    35, 36, 37, 38, 39,                 // FORMAT_SER
    40, 41, 42, 43, 44,                 // FORMAT_COMB
    45,                                 // FORMAT/SQLDTString
    46, 47, 49, 50, 48,                 // FILE prefixes
    51, 52, 53, 54, 55, 56,             // FILE suffixes
    57,                                 // FILE/Path
    58, 59, 60, 61, 62, 63,             // FILE multi files
    65, 66, 67, 68, 69,                 // FILE merged files
    70,                                 // FILE/GenIndex
    71, 72, 73, 74,                     // GPS
    75, 76,                             // DIAG
    78, 77,                             // SQL
    79,                                 // LOG
};

// Walked in a constant expression, so a misnumbered row stops the build rather than shifting every
// row() lookup by one.
constexpr bool rowsNumberedInOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].row != int(i) + 1)
            return false;
    return true;
}
static_assert(rowsNumberedInOrder(), "key table rows must be numbered 1..79 in order");

} // namespace

std::span<const KeyRow, RowCount> keyTable() { return kTable; }

// Row numbers are 1-based: row(1) returns kTable[0], the greeting row, while 0 or 80 throws
// std::out_of_range.
const KeyRow& row(int number)
{
    if (number < 1 || number > RowCount)
        throw std::out_of_range("no such settings row");
    return kTable[std::size_t(number - 1)];
}

// The search is linear over all 79 rows, and both section and readAs are compared with qstricmp,
// so "email"/"deleteemail" finds row 4. The first match wins, and the search throws
// std::out_of_range when no row matches.
const KeyRow& rowOf(const char* section, const char* key)
{
    for (const KeyRow& r : kTable)
        if (qstricmp(r.section, section) == 0 && qstricmp(r.readAs, key) == 0)
            return r;
    throw std::out_of_range("no such settings key");
}

std::span<const int, WrittenKeyCount> writeOrder() { return kWriteOrder; }

// The names are built once, on the first call, and the returned reference stays valid afterwards.
// Their positions are the transport indices: 0 is "Exchange (MAPI)", 1 is "POP3/SMTP" and 2 is
// "IMAP4/SMTP".
const std::array<QString, TransportCount>& TransportNames()
{
    static const std::array<QString, TransportCount> names = {
        QStringLiteral("Exchange (MAPI)"), QStringLiteral("POP3/SMTP"), QStringLiteral("IMAP4/SMTP")};
    return names;
}

// The match ignores case, so the table's default "POP3/SMTP" or "pop3/smtp" gives 1, and any other
// text gives -1.
int transportIndex(const QString& name)
{
    for (int i = 0; i < TransportCount; ++i)
        if (name.compare(TransportNames()[std::size_t(i)], Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace Settings
