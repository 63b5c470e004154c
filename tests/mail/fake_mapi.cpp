// A scripted MAPI provider, loaded by the real binding as its MAPI library:
// profiles, logons, a logon dialog, sessions with or without an Exchange
// private store, GetLastError records, and a count of the live interfaces.
// Built a second time with FAKE_MAPI_NO_ADMIN, missing MAPIAdminProfiles.
#include "mail/MapiDefs.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Mapi;

namespace {

// Everything a test can script about the provider. FakeMapi_Reset restores these defaults, and the
// FakeMapi_ exports at the end set them.
struct Script {
    HRESULT initResult = S_OK;
    std::vector<std::string> profiles;
    bool rowsCarryNames = true;
    std::map<std::string, HRESULT> logonResults;  // profiles not listed: success if they exist
    HRESULT dialogResult = MAPI_E_USER_CANCEL;   // the logon dialog: cancelled, or creates dialogProfile
    std::string dialogProfile;
    bool exchangeStore = true;
    bool rejectOnline = false;
    std::string errorText, errorComponent;
    bool lastErrorThrows = false;
    HRESULT tableRowCountResult = S_OK;
};

// Process-wide state shared by every exported entry point and fake interface, read back by the
// test through the exports below.
Script script;
// Interfaces currently alive: Counted raises it on construction and lowers it on the final
// Release.
int live = 0;
// Call counts keyed by a short name, such as "init", "logon", "dialog", "openstore" or "freerows".
// The "flags" key instead holds the flags of the last logon.
std::map<std::string, int> counts;
ULONG lastOpenFlags = 0;

// Copies are made with malloc, so MAPIFreeBuffer can release them with free.
char* copy(const std::string& text)
{
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Shared by every interface's GetLastError. It throws when so scripted and reports no record when
// the scripted text is empty. Otherwise it builds one malloc'ed record, without a component when
// none is scripted. That record is freed later by MAPIFreeBuffer.
HRESULT lastError(HRESULT, MAPIERROR** error)
{
    if (script.lastErrorThrows)
        throw std::runtime_error("provider failure");
    *error = nullptr;
    if (script.errorText.empty())
        return S_OK;
    auto* record = static_cast<MAPIERROR*>(std::calloc(1, sizeof(MAPIERROR)));
    record->lpszError = copy(script.errorText);
    record->lpszComponent = script.errorComponent.empty() ? nullptr : copy(script.errorComponent);
    *error = record;
    return S_OK;
}

// Gives every fake interface its reference count, which starts at 1 for the creator's reference.
// It also lets the live counter track the object from construction to final release.
template <class Interface>
class Counted : public Interface {
public:
    Counted() { ++live; }
    virtual ~Counted() = default;
    // No other interface is offered: the out pointer is cleared and the fixed failure code is
    // returned.
    HRESULT QueryInterface(const GUID&, void** object) override
    {
        *object = nullptr;
        return HRESULT(0x80004002);
    }
    ULONG AddRef() override { return ++m_refs; }
    // The count left is read before any delete, because the object is gone once it reaches zero.
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            --live;
            delete this;
        }
        return left;
    }

private:
    ULONG m_refs = 1;
};

// Stands in for the body of every interface method the binding is not expected to call, each of
// which fails with MAPI_E_NO_SUPPORT.
#define NOT_USED(...) override { return MAPI_E_NO_SUPPORT; }

// A read-only table over fixed rows, used for both the profile table and the message stores table.
class Table final : public Counted<IMAPITable> {
public:
    explicit Table(std::vector<std::vector<SPropValue>> rows) : m_rows(std::move(rows)) {}
    HRESULT GetLastError(HRESULT hr, ULONG, MAPIERROR** error) override { return lastError(hr, error); }
    HRESULT Advise(ULONG, void*, ULONG*) NOT_USED()
    HRESULT Unadvise(ULONG) NOT_USED()
    HRESULT GetStatus(ULONG*, ULONG*) NOT_USED()
    HRESULT SetColumns(SPropTagArray*, ULONG) NOT_USED()
    HRESULT QueryColumns(ULONG, SPropTagArray**) NOT_USED()
    HRESULT GetRowCount(ULONG, ULONG* count) override
    {
        *count = ULONG(m_rows.size());
        // The count is always filled in, even when a failure result is scripted.
        return script.tableRowCountResult;
    }
    HRESULT SeekRow(ULONG, LONG, LONG*) NOT_USED()
    HRESULT SeekRowApprox(ULONG, ULONG) NOT_USED()
    HRESULT QueryPosition(ULONG*, ULONG*, ULONG*) NOT_USED()
    HRESULT FindRow(SRestriction*, ULONG, ULONG) NOT_USED()
    HRESULT Restrict(SRestriction*, ULONG) NOT_USED()
    HRESULT CreateBookmark(ULONG*) NOT_USED()
    HRESULT FreeBookmark(ULONG) NOT_USED()
    HRESULT SortTable(void*, ULONG) NOT_USED()
    HRESULT QuerySortOrder(void**) NOT_USED()
    HRESULT QueryRows(LONG rowCount, ULONG, SRowSet** rows) override
    {
        // At most rowCount rows are returned, and never more than the table holds.
        const std::size_t n = std::min<std::size_t>(std::size_t(rowCount), m_rows.size());
        // The struct already holds one SRow inline, so n rows need n - 1 more; with 3 rows, room
        // for 2 extra SRows is added.
        auto* set = static_cast<SRowSet*>(std::calloc(1, sizeof(SRowSet) + sizeof(SRow) * (n ? n - 1 : 0)));
        set->cRows = ULONG(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Values are copied as they stand, so string and binary pointers still point at the
            // fake's own data. FreeProws frees only the per-row arrays and the set.
            auto* props = static_cast<SPropValue*>(std::calloc(m_rows[i].size(), sizeof(SPropValue)));
            for (std::size_t c = 0; c < m_rows[i].size(); ++c)
                props[c] = m_rows[i][c];
            set->aRow[i].cValues = ULONG(m_rows[i].size());
            set->aRow[i].lpProps = props;
        }
        *rows = set;
        ++counts["queryrows"];
        return S_OK;
    }
    HRESULT Abort() NOT_USED()
    HRESULT ExpandRow(ULONG, BYTE*, ULONG, ULONG, SRowSet**, ULONG*) NOT_USED()
    HRESULT CollapseRow(ULONG, BYTE*, ULONG, ULONG*) NOT_USED()
    HRESULT WaitForCompletion(ULONG, ULONG, ULONG*) NOT_USED()
    HRESULT GetCollapseState(ULONG, ULONG, BYTE*, ULONG*, BYTE**) NOT_USED()
    HRESULT SetCollapseState(ULONG, ULONG, BYTE*, ULONG*) NOT_USED()

private:
    std::vector<std::vector<SPropValue>> m_rows;
};

// The value borrows the string's buffer, so the string must outlive every copy of the value.
SPropValue stringProp(ULONG tag, const std::string& text)
{
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<char*>(text.c_str());
    return value;
}

class ProfAdmin final : public Counted<IProfAdmin> {
public:
    HRESULT GetLastError(HRESULT hr, ULONG, MAPIERROR** error) override { return lastError(hr, error); }
    // One row per scripted profile. When rowsCarryNames is false, the row carries a tag other than
    // PR_DISPLAY_NAME_A, so the caller finds no names.
    HRESULT GetProfileTable(ULONG, IMAPITable** table) override
    {
        std::vector<std::vector<SPropValue>> rows;
        for (const std::string& name : script.profiles)
            rows.push_back({stringProp(script.rowsCarryNames ? PR_DISPLAY_NAME_A : 0x3002001E, name)});
        *table = new Table(std::move(rows));
        return S_OK;
    }
    HRESULT CreateProfile(char*, char*, ULONG_PTR, ULONG) NOT_USED()
    HRESULT DeleteProfile(char*, ULONG) NOT_USED()
    HRESULT ChangeProfilePassword(char*, char*, char*, ULONG) NOT_USED()
    HRESULT CopyProfile(char*, char*, char*, ULONG_PTR, ULONG) NOT_USED()
    HRESULT RenameProfile(char*, char*, char*, ULONG_PTR, ULONG) NOT_USED()
    HRESULT SetDefaultProfile(char*, ULONG) NOT_USED()
    HRESULT AdminServices(char*, char*, ULONG_PTR, ULONG, void**) NOT_USED()
};

// The entry ID carried by the single Exchange store row. OpenMsgStore accepts no other.
const BYTE kEntryId[] = {1, 2, 3, 4};

class Store final : public Counted<IMsgStore> {
public:
    HRESULT GetLastError(HRESULT hr, ULONG, MAPIERROR** error) override { return lastError(hr, error); }
    HRESULT SaveChanges(ULONG) NOT_USED()
    HRESULT GetProps(SPropTagArray*, ULONG, ULONG*, SPropValue**) NOT_USED()
    HRESULT GetPropList(ULONG, SPropTagArray**) NOT_USED()
    HRESULT OpenProperty(ULONG, const GUID*, ULONG, ULONG, IUnknown**) NOT_USED()
    HRESULT SetProps(ULONG, SPropValue*, void**) NOT_USED()
    HRESULT DeleteProps(SPropTagArray*, void**) NOT_USED()
    HRESULT CopyTo(ULONG, const GUID*, SPropTagArray*, ULONG_PTR, void*, const GUID*, void*, ULONG, void**) NOT_USED()
    HRESULT CopyProps(SPropTagArray*, ULONG_PTR, void*, const GUID*, void*, ULONG, void**) NOT_USED()
    HRESULT GetNamesFromIDs(SPropTagArray**, GUID*, ULONG, ULONG*, void***) NOT_USED()
    HRESULT GetIDsFromNames(ULONG, void**, ULONG, SPropTagArray**) NOT_USED()
    HRESULT Advise(ULONG, BYTE*, ULONG, void*, ULONG*) NOT_USED()
    HRESULT Unadvise(ULONG) NOT_USED()
    HRESULT CompareEntryIDs(ULONG, void*, ULONG, void*, ULONG, ULONG*) NOT_USED()
    HRESULT OpenEntry(ULONG, void*, const GUID*, ULONG, ULONG*, IUnknown**) NOT_USED()
    HRESULT SetReceiveFolder(char*, ULONG, ULONG, void*) NOT_USED()
    HRESULT GetReceiveFolder(char*, ULONG, ULONG*, void**, char**) NOT_USED()
    HRESULT GetReceiveFolderTable(ULONG, IMAPITable**) NOT_USED()
    HRESULT StoreLogoff(ULONG* flags) override
    {
        // Counts 1 for LOGOFF_NO_WAIT and 100 for any other flags, so one number tells both how
        // often and how the store was logged off: two no-wait logoffs give 2, a single other one
        // gives 100.
        counts["storelogoff"] += (*flags == LOGOFF_NO_WAIT) ? 1 : 100;
        return S_OK;
    }
    HRESULT AbortSubmit(ULONG, void*, ULONG) NOT_USED()
    HRESULT GetOutgoingQueue(ULONG, IMAPITable**) NOT_USED()
    HRESULT SetLockState(void*, ULONG) NOT_USED()
    HRESULT FinishedMsg(ULONG, ULONG, void*) NOT_USED()
    HRESULT NotifyNewMail(void*) NOT_USED()
};

class Session final : public Counted<IMAPISession> {
public:
    HRESULT GetLastError(HRESULT hr, ULONG, MAPIERROR** error) override { return lastError(hr, error); }
    HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override
    {
        std::vector<std::vector<SPropValue>> rows;
        // The stores table has one row, holding only the entry ID, when an Exchange store is
        // scripted, and none otherwise.
        if (script.exchangeStore) {
            SPropValue id{};
            id.ulPropTag = PR_ENTRYID;
            id.Value.bin = {sizeof kEntryId, const_cast<BYTE*>(kEntryId)};
            rows.push_back({id});
        }
        *table = new Table(std::move(rows));
        return S_OK;
    }
    HRESULT OpenMsgStore(ULONG_PTR, ULONG cb, void* entryId, const GUID* iid, ULONG flags, IMsgStore** store) override
    {
        // Flags and count are recorded before any check, so failed opens are seen as well, such as
        // the rejected online attempt before a retry.
        lastOpenFlags = flags;
        ++counts["openstore"];
        *store = nullptr;
        // Only data1 of the interface ID is compared, against that of IID_IMsgStore.
        if (cb != sizeof kEntryId || std::memcmp(entryId, kEntryId, cb) != 0 || iid->data1 != IID_IMsgStore.data1)
            return MAPI_E_CALL_FAILED;
        // With rejectOnline, only opens that ask for MDB_ONLINE fail, so a retry without that flag
        // succeeds.
        if (script.rejectOnline && (flags & MDB_ONLINE))
            return MAPI_E_UNKNOWN_FLAGS;
        *store = new Store;
        return S_OK;
    }
    HRESULT OpenAddressBook(ULONG_PTR, const GUID*, ULONG, void**) NOT_USED()
    HRESULT OpenProfileSection(void*, const GUID*, ULONG, void**) NOT_USED()
    HRESULT GetStatusTable(ULONG, IMAPITable**) NOT_USED()
    HRESULT OpenEntry(ULONG, void*, const GUID*, ULONG, ULONG*, IUnknown**) NOT_USED()
    HRESULT CompareEntryIDs(ULONG, void*, ULONG, void*, ULONG, ULONG*) NOT_USED()
    HRESULT Advise(ULONG, void*, ULONG, void*, ULONG*) NOT_USED()
    HRESULT Unadvise(ULONG) NOT_USED()
    HRESULT MessageOptions(ULONG_PTR, ULONG, char*, void*) NOT_USED()
    HRESULT QueryDefaultMessageOpt(char*, ULONG, ULONG*, SPropValue**) NOT_USED()
    HRESULT EnumAdrTypes(ULONG, ULONG*, char***) NOT_USED()
    HRESULT QueryIdentity(ULONG*, void**) NOT_USED()
    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override
    {
        ++counts["logoff"];
        return S_OK;
    }
    HRESULT SetDefaultStore(ULONG, ULONG, void*) NOT_USED()
    HRESULT AdminServices(ULONG, void**) NOT_USED()
    HRESULT ShowForm(ULONG_PTR, IMsgStore*, void*, const GUID*, ULONG, void*, ULONG, ULONG, ULONG, ULONG, char*) NOT_USED()
    HRESULT PrepareForm(const GUID*, void*, ULONG*) NOT_USED()
};

bool profileExists(const std::string& name)
{
    for (const std::string& p : script.profiles)
        if (p == name)
            return true;
    return false;
}

} // namespace

// Exported with C names and default visibility, so the binding can find each entry point by name
// in the loaded library.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT HRESULT MAPIInitialize(MAPIINIT_0*)
{
    ++counts["init"];
    return script.initResult;
}

EXPORT HRESULT MAPILogonEx(ULONG_PTR, const char* profile, const char*, ULONG flags, IMAPISession** session)
{
    // Logons with MAPI_LOGON_UI count as "dialog", the rest as "logon".
    ++counts[(flags & MAPI_LOGON_UI) ? "dialog" : "logon"];
    counts["flags"] = int(flags);
    *session = nullptr;
    // A null profile is treated as an empty name, which matches no profile unless one is scripted.
    std::string name = profile ? profile : "";
    // The dialog returns its scripted result unless that is S_OK. On success it adds the scripted
    // profile once, never twice, and always yields a session.
    if (flags & MAPI_LOGON_UI) {
        if (script.dialogResult != S_OK)
            return script.dialogResult;
        if (!script.dialogProfile.empty() && !profileExists(script.dialogProfile))
            script.profiles.push_back(script.dialogProfile);
        *session = new Session;
        return S_OK;
    }
    // An explicitly scripted result wins. Otherwise an existing profile logs on and any other name
    // fails with MAPI_E_LOGON_FAILED. A session is created only on S_OK.
    const auto scripted = script.logonResults.find(name);
    const HRESULT result = scripted != script.logonResults.end() ? scripted->second
                           : profileExists(name)                  ? S_OK
                                                                  : MAPI_E_LOGON_FAILED;
    if (result == S_OK)
        *session = new Session;
    return result;
}

#ifndef FAKE_MAPI_NO_ADMIN
// Left out of the FAKE_MAPI_NO_ADMIN build, so only this entry point is missing there.
EXPORT HRESULT MAPIAdminProfiles(ULONG, IProfAdmin** admin)
{
    *admin = new ProfAdmin;
    return S_OK;
}
#endif

EXPORT HRESULT MAPIFreeBuffer(void* buffer)
{
    // A null buffer is ignored and not counted.
    if (auto* error = static_cast<MAPIERROR*>(buffer)) {  // the only buffers handed out are error records
        std::free(error->lpszError);
        std::free(error->lpszComponent);
        std::free(error);
        ++counts["freebuffer"];
    }
    return S_OK;
}

EXPORT void MAPIUninitialize()
{
    ++counts["uninit"];
}

EXPORT HRESULT HrQueryAllRows(IMAPITable* table, SPropTagArray* columns, SRestriction* restriction, void*, LONG,
                              SRowSet** rows)
{
    // The count is taken before the arguments are checked, so rejected calls are counted too.
    ++counts["allrows"];
    // Only the private store's row is ever asked for, by its provider.
    if (!columns || columns->cValues != 1 || columns->aulPropTag[0] != PR_ENTRYID || !restriction
        || restriction->rt != RES_PROPERTY || restriction->res.resProperty.ulPropTag != PR_MDB_PROVIDER
        || std::memcmp(restriction->res.resProperty.lpProp->Value.bin.lpb, ExchangePrivateStoreProvider, 16) != 0)
        return MAPI_E_CALL_FAILED;
    ULONG count = 0;
    // Returns every row by asking for the table's full row count. GetRowCount's scripted result is
    // not checked here.
    table->GetRowCount(0, &count);
    return table->QueryRows(LONG(count), 0, rows);
}

EXPORT void FreeProws(SRowSet* rows)
{
    // A null set is ignored and not counted.
    if (!rows)
        return;
    for (ULONG i = 0; i < rows->cRows; ++i)
        std::free(rows->aRow[i].lpProps);
    std::free(rows);
    ++counts["freerows"];
}

// The test's handle on the provider.
EXPORT void FakeMapi_Reset()
{
    // The live count is not reset, so interfaces still alive from an earlier test remain counted.
    script = Script();
    counts.clear();
    lastOpenFlags = 0;
}
EXPORT void FakeMapi_SetInitResult(HRESULT result) { script.initResult = result; }
EXPORT void FakeMapi_AddProfile(const char* name) { script.profiles.emplace_back(name); }
EXPORT void FakeMapi_RowsCarryNames(int carry) { script.rowsCarryNames = carry != 0; }
EXPORT void FakeMapi_SetLogonResult(const char* profile, HRESULT result) { script.logonResults[profile] = result; }
EXPORT void FakeMapi_SetDialog(HRESULT result, const char* createsProfile)
{
    script.dialogResult = result;
    // A null profile name means a successful dialog creates no profile.
    script.dialogProfile = createsProfile ? createsProfile : "";
}
EXPORT void FakeMapi_SetStore(int exchange, int rejectOnline)
{
    script.exchangeStore = exchange != 0;
    script.rejectOnline = rejectOnline != 0;
}
EXPORT void FakeMapi_SetLastError(const char* text, const char* component, int throws)
{
    script.errorText = text ? text : "";
    script.errorComponent = component ? component : "";
    script.lastErrorThrows = throws != 0;
}
EXPORT int FakeMapi_Live() { return live; }
// An unknown name reads as 0, and operator[] adds it to the map at that value.
EXPORT int FakeMapi_Count(const char* what) { return counts[what]; }
EXPORT ULONG FakeMapi_LastOpenFlags() { return lastOpenFlags; }
