#pragma once

#include "mail/MapiDefs.h"

#include <QString>
#include <functional>

class IMapiSystem;

// The binding to the system's MAPI library: located once per process on the
// first MAPI call (through the registry), loaded at run time, each entry
// point looked up by its exported name on first use. A missing library or
// entry point makes a function fail with MAPI_E_CALL_FAILED (or do nothing).
namespace ExtendedMAPI {

// Where the binding asks the system; main() sets it before any MAPI call.
void setSystem(IMapiSystem* system);
// Forgets the location and unloads nothing: the next call locates afresh.
// The process-wide state otherwise lives until the process ends.
void relocate();

bool located();
QString mapiDllPath();
bool libraryLoaded();

Mapi::HRESULT MAPIInitialize(Mapi::MAPIINIT_0* init);
Mapi::HRESULT MAPILogonEx(Mapi::ULONG_PTR uiParam, const char* profileName, const char* password, Mapi::ULONG flags,
                          Mapi::IMAPISession** session);
Mapi::HRESULT MAPIAdminProfiles(Mapi::ULONG flags, Mapi::IProfAdmin** profAdmin);
Mapi::HRESULT MAPIFreeBuffer(void* buffer);
void MAPIUninitialize();
Mapi::HRESULT HrQueryAllRows(Mapi::IMAPITable* table, Mapi::SPropTagArray* columns, Mapi::SRestriction* restriction,
                             void* sortOrder, Mapi::LONG maxRows, Mapi::SRowSet** rows);
void FreeProws(Mapi::SRowSet* rows);

// Frees a MAPI buffer and clears the reference; 0 when there was none.
template <class T>
Mapi::HRESULT FreeBufferAndNil(T*& buffer)
{
    if (!buffer)
        return Mapi::S_OK;
    void* held = buffer;
    buffer = nullptr;
    return MAPIFreeBuffer(held);
}

void FreeRowsAndNil(Mapi::SRowSet*& rows);

// The readable text of a failure code that a MAPI object (or none) returned;
// the object is asked for its last error through getLastError.
using LastErrorCall = std::function<Mapi::HRESULT(Mapi::HRESULT code, Mapi::MAPIERROR** error)>;
QString GetMapiErrorText(const LastErrorCall& getLastError, Mapi::HRESULT code);

template <class T>
QString GetMapiErrorText(T* object, Mapi::HRESULT code)
{
    if (!object)
        return GetMapiErrorText(LastErrorCall(), code);
    return GetMapiErrorText(LastErrorCall([object](Mapi::HRESULT hr, Mapi::MAPIERROR** error) {
                                return object->GetLastError(hr, 0, error);
                            }),
                            code);
}

// Opens the session's private (Exchange) mailbox store.
Mapi::HRESULT OpenPrivateStore(Mapi::IMAPISession* session, Mapi::Ref<Mapi::IMsgStore>& store, bool allowDialog);

// The "FileVersion" text of the loaded MAPI library; empty without one.
QString GetMapiDllVersion();

} // namespace ExtendedMAPI
