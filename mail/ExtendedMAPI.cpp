/*
 * Binds the system's MAPI library at run time and wraps its entry points as plain functions. One
 * process-wide Binding holds the injected IMapiSystem, the library's location and handle, and a
 * cache of resolved entry points. The first call through entry() runs locate(), which reads the
 * registry and loads the library; later calls reuse that result until relocate() resets it. Each
 * wrapper returns MAPI_E_CALL_FAILED, or does nothing, when its entry point cannot be found.
 * Helpers built on the wrappers free MAPI buffers and row sets, turn a failure code into text, and
 * open the session's Exchange private store.
 */
#include "mail/ExtendedMAPI.h"

#include "mail/MapiErrors.h"
#include "platform/MapiSystem.h"

#include <QLibrary>
#include <memory>

namespace ExtendedMAPI {
namespace {

using namespace Mapi;

// The exported names: decorated on 32-bit Windows, plain elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define MAPI_EXPORT(name, decorated) decorated
#else
// On 32-bit Windows the stdcall exports carry "@" and the byte count of their arguments, so the
// decorated name is the one resolve() can find.
#define MAPI_EXPORT(name, decorated) name
#endif

// The single process-wide binding state, filled by locate() and entry() and cleared by relocate().
struct Binding {
    IMapiSystem* system = nullptr;
    bool located = false;
    // Kept as the path when the registry names no other library.
    QString dllPath = QStringLiteral("MAPI32.DLL");
    std::unique_ptr<QLibrary> library;  // loaded while the process runs
    // Indexed by Entry; a null slot means not resolved yet or not found.
    QFunctionPointer entries[7] = {};
};

// A function-local static, so the state is built on first use and lives until the process ends.
Binding& binding()
{
    static Binding instance;
    return instance;
}

// The order must match kExportNames, since each value indexes both that table and
// Binding::entries.
enum Entry { Initialize, LogonEx, AdminProfiles, FreeBuffer, Uninitialize, QueryAllRows, FreeRows };
constexpr const char* kExportNames[] = {
    MAPI_EXPORT("MAPIInitialize", "MAPIInitialize@4"),   MAPI_EXPORT("MAPILogonEx", "MAPILogonEx@20"),
    MAPI_EXPORT("MAPIAdminProfiles", "MAPIAdminProfiles@8"), MAPI_EXPORT("MAPIFreeBuffer", "MAPIFreeBuffer@4"),
    MAPI_EXPORT("MAPIUninitialize", "MAPIUninitialize@0"), MAPI_EXPORT("HrQueryAllRows", "HrQueryAllRows@24"),
    MAPI_EXPORT("FreeProws", "FreeProws@4"),
};

// Finds the library through the registry and loads it; runs once.
void locate()
{
    Binding& b = binding();
    // Set before any check can fail, so a missing system or library is not looked for again until
    // relocate().
    b.located = true;
    if (!b.system)
        return;
    const IMapiSystem::Version version = b.system->platformVersion();
    // Platform versions after 3.51 read the registry flag; older ones read the MAPIX key of the
    // profile's Mail section, and 0 there means no MAPI.
    if (version.major > 3 || (version.major == 3 && version.minor > 51)) {
        const auto mapix = b.system->machineRegistryString(QStringLiteral("SOFTWARE\\Microsoft\\Windows Messaging Subsystem"),
                                                           QStringLiteral("MAPIX"), 9);
        if (!mapix || *mapix != "1")
            return;
    } else if (b.system->profileInt(QStringLiteral("Mail"), QStringLiteral("MAPIX"), 0) == 0) {
        return;
    }
    const auto path = b.system->machineRegistryString(QStringLiteral("SOFTWARE\\Clients\\Mail\\Microsoft Outlook"),
                                                      QStringLiteral("DLLPathEx"), 260);
    if (path)
        b.dllPath = QString::fromLocal8Bit(path->constData());  // up to its terminating zero
    // Loading a path that fails leaves library null, so every wrapper then fails without calling
    // anything.
    auto library = std::make_unique<QLibrary>(b.dllPath);
    if (library->load())
        b.library = std::move(library);
}

template <class F>
F entry(Entry which)
{
    // Any wrapper call triggers the one-time location, so setSystem() has to come first or
    // locate() finds no system and gives up.
    Binding& b = binding();
    if (!b.located)
        locate();
    if (!b.entries[which] && b.library)
        b.entries[which] = b.library->resolve(kExportNames[which]);  // a failed look-up is tried again next time
    return reinterpret_cast<F>(b.entries[which]);
}

} // namespace

void setSystem(IMapiSystem* system)
{
    binding().system = system;
}

void relocate()
{
    Binding& b = binding();
    b.located = false;
    b.dllPath = QStringLiteral("MAPI32.DLL");
    b.library.reset();  // QLibrary keeps a loaded library loaded
    std::fill(std::begin(b.entries), std::end(b.entries), nullptr);
}

// These report the binding's state without triggering a location.
bool located() { return binding().located; }
QString mapiDllPath() { return binding().dllPath; }
bool libraryLoaded() { return binding().library != nullptr; }

HRESULT MAPIInitialize(MAPIINIT_0* init)
{
    const auto f = entry<HRESULT (*)(MAPIINIT_0*)>(Initialize);
    return f ? f(init) : MAPI_E_CALL_FAILED;
}

// The out pointer is cleared first, so it is null even when the entry point is missing.
HRESULT MAPILogonEx(ULONG_PTR uiParam, const char* profileName, const char* password, ULONG flags, IMAPISession** session)
{
    *session = nullptr;
    const auto f = entry<HRESULT (*)(ULONG_PTR, const char*, const char*, ULONG, IMAPISession**)>(LogonEx);
    return f ? f(uiParam, profileName, password, flags, session) : MAPI_E_CALL_FAILED;
}

HRESULT MAPIAdminProfiles(ULONG flags, IProfAdmin** profAdmin)
{
    *profAdmin = nullptr;
    const auto f = entry<HRESULT (*)(ULONG, IProfAdmin**)>(AdminProfiles);
    return f ? f(flags, profAdmin) : MAPI_E_CALL_FAILED;
}

HRESULT MAPIFreeBuffer(void* buffer)
{
    const auto f = entry<HRESULT (*)(void*)>(FreeBuffer);
    return f ? f(buffer) : MAPI_E_CALL_FAILED;
}

void MAPIUninitialize()
{
    if (const auto f = entry<void (*)()>(Uninitialize))
        f();
}

HRESULT HrQueryAllRows(IMAPITable* table, SPropTagArray* columns, SRestriction* restriction, void* sortOrder,
                       LONG maxRows, SRowSet** rows)
{
    const auto f = entry<HRESULT (*)(IMAPITable*, SPropTagArray*, SRestriction*, void*, LONG, SRowSet**)>(QueryAllRows);
    return f ? f(table, columns, restriction, sortOrder, maxRows, rows) : MAPI_E_CALL_FAILED;
}

void FreeProws(SRowSet* rows)
{
    if (const auto f = entry<void (*)(SRowSet*)>(FreeRows))
        f(rows);
}

// The caller's pointer is cleared before the rows are freed, so it never points at freed rows; a
// null pointer is left alone.
void FreeRowsAndNil(SRowSet*& rows)
{
    if (!rows)
        return;
    SRowSet* held = rows;
    rows = nullptr;
    FreeProws(held);
}

QString GetMapiErrorText(const LastErrorCall& getLastError, HRESULT code)
{
    MAPIERROR* error = nullptr;
    QString text;
    try {
        HRESULT result = MAPI_E_NO_SUPPORT;
        // Without a provider, result stays a failure and the text falls back to the code's name
        // from LookupCodeName.
        if (getLastError) {
            try {
                result = getLastError(code, &error);
            } catch (...) {
                result = MAPI_E_NO_SUPPORT;  // a provider that throws counts as one that cannot tell
            }
        }
        // The code is cast to unsigned so a failure code prints as 8 hex digits, e.g. 0x80004005
        // gives "80004005", not a negative number.
        const QString hex = QString::number(quint32(code), 16).toUpper();
        // The provider's text is used only when the call succeeded and returned a message; the
        // component line is left empty when none is given.
        if (getLastError && !failed(result) && error && error->lpszError) {
            text = error->lpszComponent
                       ? QStringLiteral("MAPI:\r\n%1\r\nComponent: %2\r\nError Code: $%3")
                             .arg(QString::fromLocal8Bit(error->lpszError), QString::fromLocal8Bit(error->lpszComponent), hex)
                       : QStringLiteral("MAPI:\r\n%1\r\n\r\nError Code: $%2").arg(QString::fromLocal8Bit(error->lpszError), hex);
        } else {
            text = QStringLiteral("MAPI:\r\n%1\r\nError Code: $%2").arg(LookupCodeName(QStringLiteral("MAPIErrors"), code), hex);
        }
    } catch (...) {
        // Any exception from formatting or the code lookup still yields a text holding the hex
        // code.
        text = QStringLiteral("MAPI:\r\nError\r\nError Code: $%1").arg(QString::number(quint32(code), 16).toUpper());
    }
    // Runs on every path, freeing the provider's MAPIERROR buffer if one was returned.
    FreeBufferAndNil(error);
    return text;
}

QString GetMapiDllVersion()
{
    Binding& b = binding();
    if (!b.library || !b.system)
        return {};
    return b.system->libraryFileVersion(b.library->fileName());
}

HRESULT OpenPrivateStore(IMAPISession* session, Ref<IMsgStore>& store, bool allowDialog)
{
    store.clear();
    const QString version = GetMapiDllVersion();
    bool isNumber = false;
    // Only the part before the first dot counts: "16.0.4266" gives 16 and turns on MDB_ONLINE. A
    // version without a dot, empty, or not numeric counts as 10, which leaves it off.
    const int major = version.contains(QLatin1Char('.')) ? version.section(QLatin1Char('.'), 0, 0).toInt(&isNumber) : 10;
    const bool online = (isNumber ? major : 10) > 10;

    Ref<IMAPITable> table;
    HRESULT result = session->GetMsgStoresTable(0, table.out());
    if (failed(result))
        return result;

    SRowSet* rows = nullptr;
    // Only the entry ID column is asked for, and only rows whose store provider equals the
    // Exchange private store's UID pass the restriction.
    SPropTagArray columns{1, {PR_ENTRYID}};
    SPropValue provider{};
    provider.ulPropTag = PR_MDB_PROVIDER;
    provider.Value.bin = {sizeof ExchangePrivateStoreProvider, const_cast<BYTE*>(ExchangePrivateStoreProvider)};
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty = {RELOP_EQ, PR_MDB_PROVIDER, &provider};

    result = HrQueryAllRows(table.get(), &columns, &restriction, nullptr, 0, &rows);
    // No matching store, whether reported as MAPI_E_NOT_FOUND or as an empty row set, becomes
    // EDK_E_NOT_FOUND.
    if (result == MAPI_E_NOT_FOUND || (!failed(result) && (!rows || rows->cRows == 0))) {
        result = EDK_E_NOT_FOUND;
    } else if (!failed(result)) {
        // Only the first matching store is opened; a row that is not exactly the one entry ID
        // column counts as a failure.
        const SRow& first = rows->aRow[0];
        if (first.cValues != 1 || first.lpProps[0].ulPropTag != PR_ENTRYID) {
            result = MAPI_E_CALL_FAILED;
        } else {
            ULONG flags = MAPI_BEST_ACCESS | (allowDialog ? 0 : MDB_NO_DIALOG) | (online ? MDB_ONLINE : 0);
            const SBinary& id = first.lpProps[0].Value.bin;
            result = session->OpenMsgStore(0, id.cb, id.lpb, &IID_IMsgStore, flags, store.out());
            // A library that rejects MDB_ONLINE is asked once more without it.
            if (result == MAPI_E_UNKNOWN_FLAGS && online) {
                flags &= ~MDB_ONLINE;
                result = session->OpenMsgStore(0, id.cb, id.lpb, &IID_IMsgStore, flags, store.out());
            }
        }
    }
    FreeRowsAndNil(rows);
    table.clear();
    // Warnings count as well: any result other than S_OK leaves the caller without a store.
    if (result != S_OK)
        store.clear();
    return result;
}

} // namespace ExtendedMAPI
