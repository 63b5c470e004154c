/*
 * Declares, without the platform's MAPI headers, the Extended MAPI types the mail code calls into:
 * plain integer aliases, result codes with a sign test, property tags and flags, C-layout
 * structures that MAPI fills, and abstract classes whose virtual methods stand in for each COM
 * interface's table of slots. Callers get interface pointers through out arguments, call methods
 * through them and end an object's life only by Release. Ref wraps that: it takes a pointer
 * through out() and releases it on clear() or destruction. Fields are laid out to match the binary
 * structures, so reordering or resizing any member breaks every call that passes them.
 */
#pragma once

// The parts of Extended MAPI that the window uses, declared from Microsoft's
// public documentation: result codes, structures, property tags and the
// interfaces, their methods in the documented order (the order is the
// binary interface; methods the window never calls keep their place with
// untyped arguments).
#include <QtGlobal>

namespace Mapi {

using HRESULT = qint32;
using ULONG = quint32;
using LONG = qint32;
using ULONG_PTR = quintptr;
using BYTE = quint8;

// S_OK and any other non-negative code count as success. For example, 0x80004005 converts to a
// negative qint32, so failed() is true for it.
inline constexpr bool failed(HRESULT hr) { return hr < 0; }  // bit 31 alone decides

inline constexpr HRESULT S_OK = 0;
// The casts keep each code's bit pattern in the signed HRESULT, so these compare equal to what the
// calls return and all test as failed.
inline constexpr HRESULT MAPI_E_CALL_FAILED = HRESULT(0x80004005);
inline constexpr HRESULT MAPI_E_NO_SUPPORT = HRESULT(0x80040102);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = HRESULT(0x80040106);
inline constexpr HRESULT MAPI_E_NOT_FOUND = HRESULT(0x8004010F);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = HRESULT(0x80040111);
inline constexpr HRESULT MAPI_E_USER_CANCEL = HRESULT(0x80040113);
inline constexpr HRESULT MAPI_E_UNCONFIGURED = HRESULT(0x8004011C);
inline constexpr HRESULT MAPI_E_TIMEOUT = HRESULT(0x80040401);
inline constexpr HRESULT EDK_E_NOT_FOUND = HRESULT(0x800B0001);

// Property types and tags.
inline constexpr ULONG PT_STRING8 = 0x001E;
// A property tag holds its type in the low 16 bits. PR_DISPLAY_NAME_A ends in 0x001E (PT_STRING8),
// so its value is read from lpszA. PR_ENTRYID and PR_MDB_PROVIDER end in 0x0102 (PT_BINARY), so
// theirs are read from bin.
inline constexpr ULONG PT_BINARY = 0x0102;
inline constexpr ULONG PR_DISPLAY_NAME_A = 0x3001001E;
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_MDB_PROVIDER = 0x34140102;

// Restriction kinds and relations.
inline constexpr ULONG RES_PROPERTY = 4;
// RES_PROPERTY selects resProperty in SRestriction's union; RELOP_EQ asks for equality with the
// value lpProp points at.
inline constexpr ULONG RELOP_EQ = 4;

// Flags.
inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
// TMAPIClass::Logon ors MAPI_NEW_SESSION, MAPI_ALLOW_OTHERS, MAPI_EXTENDED and MAPI_NO_MAIL into
// every logon, and adds MAPI_LOGON_UI only for the dialog logon.
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
inline constexpr ULONG MAPI_ALLOW_OTHERS = 0x00000008;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_NO_MAIL = 0x00008000;
// Flags for opening a message store. Their values overlap the logon flags, so each set means
// something only to its own call.
inline constexpr ULONG MDB_NO_DIALOG = 0x00000001;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
inline constexpr ULONG MDB_ONLINE = 0x00000100;
// TMAPIClass::CheckMailbox passes this to IMsgStore::StoreLogoff.
inline constexpr ULONG LOGOFF_NO_WAIT = 0x00000001;

// Laid out as the 16-byte COM GUID: one 32-bit, two 16-bit and eight single-byte fields, in that
// order. It is passed by reference or pointer to QueryInterface, OpenMsgStore and the other
// methods that take an interface identifier.
struct GUID {
    quint32 data1;
    quint16 data2;
    quint16 data3;
    BYTE data4[8];
};
// IID_IMsgStore: {00020306-0000-0000-C000-000000000046}.
inline constexpr GUID IID_IMsgStore = {0x00020306, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The Exchange private store's provider, the value of PR_MDB_PROVIDER.
inline constexpr BYTE ExchangePrivateStoreProvider[16] = {0x54, 0x94, 0xA1, 0xC0, 0x29, 0x7F, 0x10, 0x1B,
                                                          0xA5, 0x87, 0x08, 0x00, 0x2B, 0x2A, 0x25, 0x17};

// Handed to MAPIInitialize; TMAPIClass::InitMapi zeroes both fields before each call.
struct MAPIINIT_0 {
    ULONG ulVersion;
    ULONG ulFlags;
};

// Returned through the interfaces' GetLastError: a text, the component that raised it, and a
// lower-level code.
struct MAPIERROR {
    ULONG ulVersion;
    char* lpszError;
    char* lpszComponent;
    ULONG ulLowLevelError;
    ULONG ulContext;
};

// A counted byte run of cb bytes at lpb, with no terminator to rely on.
struct SBinary {
    ULONG cb;
    BYTE* lpb;
};

// The type in the owning SPropValue's tag decides which member is valid. The 64-bit members force
// eight-byte alignment.
union PropValue {
    short int i;
    LONG l;
    ULONG ul;
    float flt;
    double dbl;
    unsigned short b;
    qint64 li;
    char* lpszA;
    SBinary bin;
    LONG err;
};

struct SPropValue {
    ULONG ulPropTag;
    // Padding that puts Value at the offset the binary layout expects after the 32-bit tag.
    ULONG dwAlignPad;
    PropValue Value;
};

// One row of a table: cValues property values at lpProps, in the order of the table's columns.
struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    SPropValue* lpProps;
};

// A set returned by QueryRows holds cRows rows in one block, so the array runs past its one
// declared element. Readers must stop at cRows.
struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};

// As with SRowSet, the array really has cValues entries. Building one for more than one tag needs
// room beyond the declared element.
struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};

// Compares each row's property ulPropTag, by relop, with the value lpProp points at.
struct SPropertyRestriction {
    ULONG relop;
    ULONG ulPropTag;
    SPropValue* lpProp;
};

struct SRestriction {
    ULONG rt;
    union {
        SPropertyRestriction resProperty;
        void* other[4];  // the other kinds of restriction, which the window never builds
    } res;
};

// The base of every interface below. Its three methods take the first three slots of each table,
// and Release is how Ref ends an object's lifetime.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // released, never deleted, by its users
};

// Rows of a MAPI table. The window reads it through GetRowCount and QueryRows, and frees the rows
// QueryRows returns with ExtendedMAPI::FreeRowsAndNil.
class IMAPITable : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hr, ULONG flags, MAPIERROR** error) = 0;
    virtual HRESULT Advise(ULONG eventMask, void* sink, ULONG* connection) = 0;
    virtual HRESULT Unadvise(ULONG connection) = 0;
    virtual HRESULT GetStatus(ULONG* status, ULONG* type) = 0;
    virtual HRESULT SetColumns(SPropTagArray* columns, ULONG flags) = 0;
    virtual HRESULT QueryColumns(ULONG flags, SPropTagArray** columns) = 0;
    virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
    virtual HRESULT SeekRow(ULONG bookmark, LONG rowCount, LONG* sought) = 0;
    virtual HRESULT SeekRowApprox(ULONG numerator, ULONG denominator) = 0;
    virtual HRESULT QueryPosition(ULONG* row, ULONG* numerator, ULONG* denominator) = 0;
    virtual HRESULT FindRow(SRestriction* restriction, ULONG origin, ULONG flags) = 0;
    virtual HRESULT Restrict(SRestriction* restriction, ULONG flags) = 0;
    virtual HRESULT CreateBookmark(ULONG* position) = 0;
    virtual HRESULT FreeBookmark(ULONG position) = 0;
    virtual HRESULT SortTable(void* sortCriteria, ULONG flags) = 0;
    virtual HRESULT QuerySortOrder(void** sortCriteria) = 0;
    // rowCount asks for that many rows from the current position. GetProfileNames passes the count
    // from GetRowCount to get every row in one call.
    virtual HRESULT QueryRows(LONG rowCount, ULONG flags, SRowSet** rows) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ExpandRow(ULONG cbKey, BYTE* key, ULONG rowCount, ULONG flags, SRowSet** rows, ULONG* more) = 0;
    virtual HRESULT CollapseRow(ULONG cbKey, BYTE* key, ULONG flags, ULONG* rowCount) = 0;
    virtual HRESULT WaitForCompletion(ULONG flags, ULONG timeout, ULONG* status) = 0;
    virtual HRESULT GetCollapseState(ULONG flags, ULONG cbKey, BYTE* key, ULONG* cbState, BYTE** state) = 0;
    virtual HRESULT SetCollapseState(ULONG flags, ULONG cbState, BYTE* state, ULONG* bookmark) = 0;

protected:
    ~IMAPITable() = default;
};

// Obtained from MAPIAdminProfiles. GetProfileTable lists the machine's profiles, and
// GetProfileNames reads their display names from it.
class IProfAdmin : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hr, ULONG flags, MAPIERROR** error) = 0;
    virtual HRESULT GetProfileTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT CreateProfile(char* name, char* password, ULONG_PTR uiParam, ULONG flags) = 0;
    virtual HRESULT DeleteProfile(char* name, ULONG flags) = 0;
    virtual HRESULT ChangeProfilePassword(char* name, char* oldPassword, char* newPassword, ULONG flags) = 0;
    virtual HRESULT CopyProfile(char* oldName, char* oldPassword, char* newName, ULONG_PTR uiParam, ULONG flags) = 0;
    virtual HRESULT RenameProfile(char* oldName, char* oldPassword, char* newName, ULONG_PTR uiParam, ULONG flags) = 0;
    virtual HRESULT SetDefaultProfile(char* name, ULONG flags) = 0;
    virtual HRESULT AdminServices(char* name, char* password, ULONG_PTR uiParam, ULONG flags, void** admin) = 0;

protected:
    ~IProfAdmin() = default;
};

// Each class repeats the methods of its base interfaces in their order. Here the IMAPIProp slots
// come first, so deriving only from IUnknown still yields the right table.
class IMsgStore : public IUnknown {
public:
    // IMAPIProp
    virtual HRESULT GetLastError(HRESULT hr, ULONG flags, MAPIERROR** error) = 0;
    virtual HRESULT SaveChanges(ULONG flags) = 0;
    virtual HRESULT GetProps(SPropTagArray* tags, ULONG flags, ULONG* count, SPropValue** props) = 0;
    virtual HRESULT GetPropList(ULONG flags, SPropTagArray** tags) = 0;
    virtual HRESULT OpenProperty(ULONG tag, const GUID* iid, ULONG options, ULONG flags, IUnknown** object) = 0;
    virtual HRESULT SetProps(ULONG count, SPropValue* props, void** problems) = 0;
    virtual HRESULT DeleteProps(SPropTagArray* tags, void** problems) = 0;
    virtual HRESULT CopyTo(ULONG excludeCount, const GUID* exclude, SPropTagArray* excludeProps, ULONG_PTR uiParam,
                           void* progress, const GUID* iid, void* destination, ULONG flags, void** problems) = 0;
    virtual HRESULT CopyProps(SPropTagArray* include, ULONG_PTR uiParam, void* progress, const GUID* iid,
                              void* destination, ULONG flags, void** problems) = 0;
    virtual HRESULT GetNamesFromIDs(SPropTagArray** tags, GUID* set, ULONG flags, ULONG* count, void*** names) = 0;
    virtual HRESULT GetIDsFromNames(ULONG count, void** names, ULONG flags, SPropTagArray** tags) = 0;
    // IMsgStore
    virtual HRESULT Advise(ULONG cbEntryId, BYTE* entryId, ULONG eventMask, void* sink, ULONG* connection) = 0;
    virtual HRESULT Unadvise(ULONG connection) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cb1, void* id1, ULONG cb2, void* id2, ULONG flags, ULONG* result) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryId, void* entryId, const GUID* iid, ULONG flags, ULONG* type,
                              IUnknown** object) = 0;
    virtual HRESULT SetReceiveFolder(char* messageClass, ULONG flags, ULONG cbEntryId, void* entryId) = 0;
    virtual HRESULT GetReceiveFolder(char* messageClass, ULONG flags, ULONG* cbEntryId, void** entryId,
                                     char** explicitClass) = 0;
    virtual HRESULT GetReceiveFolderTable(ULONG flags, IMAPITable** table) = 0;
    // Takes its flags through a pointer; CheckMailbox passes LOGOFF_NO_WAIT in a local variable.
    virtual HRESULT StoreLogoff(ULONG* flags) = 0;
    virtual HRESULT AbortSubmit(ULONG cbEntryId, void* entryId, ULONG flags) = 0;
    virtual HRESULT GetOutgoingQueue(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT SetLockState(void* message, ULONG lockState) = 0;
    virtual HRESULT FinishedMsg(ULONG flags, ULONG cbEntryId, void* entryId) = 0;
    virtual HRESULT NotifyNewMail(void* notification) = 0;

protected:
    ~IMsgStore() = default;
};

// The session a logon returns. CloseSession and RunLogonDialog call Logoff on it before its
// reference is released.
class IMAPISession : public IUnknown {
public:
    virtual HRESULT GetLastError(HRESULT hr, ULONG flags, MAPIERROR** error) = 0;
    virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG cbEntryId, void* entryId, const GUID* iid, ULONG flags,
                                 IMsgStore** store) = 0;
    virtual HRESULT OpenAddressBook(ULONG_PTR uiParam, const GUID* iid, ULONG flags, void** addressBook) = 0;
    virtual HRESULT OpenProfileSection(void* uid, const GUID* iid, ULONG flags, void** section) = 0;
    virtual HRESULT GetStatusTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryId, void* entryId, const GUID* iid, ULONG flags, ULONG* type,
                              IUnknown** object) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cb1, void* id1, ULONG cb2, void* id2, ULONG flags, ULONG* result) = 0;
    virtual HRESULT Advise(ULONG cbEntryId, void* entryId, ULONG eventMask, void* sink, ULONG* connection) = 0;
    virtual HRESULT Unadvise(ULONG connection) = 0;
    virtual HRESULT MessageOptions(ULONG_PTR uiParam, ULONG flags, char* addressType, void* message) = 0;
    virtual HRESULT QueryDefaultMessageOpt(char* addressType, ULONG flags, ULONG* count, SPropValue** options) = 0;
    virtual HRESULT EnumAdrTypes(ULONG flags, ULONG* count, char*** types) = 0;
    virtual HRESULT QueryIdentity(ULONG* cbEntryId, void** entryId) = 0;
    // uiParam is the owner for any dialog. TMAPIClass passes FUIParam, which is 0.
    virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;
    virtual HRESULT SetDefaultStore(ULONG flags, ULONG cbEntryId, void* entryId) = 0;
    virtual HRESULT AdminServices(ULONG flags, void** admin) = 0;
    virtual HRESULT ShowForm(ULONG_PTR uiParam, IMsgStore* store, void* parent, const GUID* iid, ULONG token,
                             void* sent, ULONG flags, ULONG status, ULONG messageFlags, ULONG access,
                             char* messageClass) = 0;
    virtual HRESULT PrepareForm(const GUID* iid, void* message, ULONG* token) = 0;

protected:
    ~IMAPISession() = default;
};

// A counted reference: clearing it releases the object.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { clear(); }
    // Copying is deleted, so each reference held is released exactly once.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void clear()
    {
        // The pointer is emptied before Release, so anything Release leads back into this Ref
        // finds nothing left to release.
        if (m_object) {
            T* object = m_object;
            m_object = nullptr;
            object->Release();
        }
    }
    // A borrowed pointer: the Ref keeps the reference, so callers must not release it themselves.
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For an out argument: the reference must be empty, and holds what the call returns.
    T** out()
    {
        // Any object still held is released first, so reusing a Ref as an out argument, as
        // GetProfileNames does with ProfAdmin, leaves nothing unreleased.
        clear();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};

} // namespace Mapi
