/*
 * Wraps Extended MAPI for the e-mail page: starting and ending the subsystem, listing the
 * machine's profiles and testing a logon to a chosen profile. All MAPI state lives in FMapiState.
 * Each call leaves its HRESULT in FLastResult and, on failure, a text in FLastError for the window
 * to show. SetMapiProfile runs InitMapi, then GetProfileNames, SetProfileName, OpenSession and
 * CheckMailbox in that order, and the destructor undoes what is still open through CloseSession
 * and DoneMapi.
 */
#include "mail/TMAPIClass.h"

#include "mail/ExtendedMAPI.h"
#include "platform/MessageBoxes.h"

using namespace Mapi;

namespace {

// The message for an initialization failure. Any code not listed gets a generic message.
QString initFailureText(HRESULT code)
{
    switch (quint32(code)) {
    case 0x80040108: return QStringLiteral("May fail if system resources are exhausted.");
    case 0x8004010E: return QStringLiteral("Not enough system resources were available to complete the operation.");
    case 0x80040110:
        return QStringLiteral("The version of OLE installed on the workstation is not compatible with this version of MAPI.");
    case 0x80040112:
        return QStringLiteral("MAPI sets up context specific to the current process.\rFailures may occur on Win16 if the "
                              "number of processes exceeds a certain number,\ror on any system if available memory is "
                              "exhausted.");
    case 0x80040117: return QStringLiteral("The keys required by MAPI could not be initialized.");
    case 0x80040605: return QStringLiteral("The MAPI profile provider has encountered an error.");
    case 0x80070057: return QStringLiteral("Invalid parameter or flag!");
    default: return QStringLiteral("The MAPI Error!");
    }
}

// Logon failures become short numeric texts stored in FLastError, which the window shows inside
// its error message. Every unlisted failure becomes "105".
QString logonFailureCode(HRESULT code)
{
    switch (code) {
    case MAPI_E_LOGON_FAILED: return QStringLiteral("100");
    case MAPI_E_TIMEOUT: return QStringLiteral("101");
    case MAPI_E_USER_CANCEL: return QStringLiteral("102");
    case MAPI_E_UNCONFIGURED: return QStringLiteral("104");
    default: return QStringLiteral("105");
    }
}

} // namespace

// Example with maxColumns 5: for "abc def", the space sets breakAt to 4. At 'e' the column reaches
// 6, so CR LF goes in after the space, giving "abc \r\ndef".
QString WrapText(const QString& text, int maxColumns)
{
    QString out;
    int column = 0;
    qsizetype breakAt = -1;  // where the current line may break: after its last break character
    for (const QChar c : text) {
        out += c;
        ++column;
        if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('\t'))
            breakAt = out.size();
        // Breaks only once the line is too long and an earlier break character exists. A break
        // character that was just added waits for the next character, and a run with no break
        // character is never split.
        if (column > maxColumns && breakAt > 0 && breakAt < out.size()) {
            out.insert(breakAt, QStringLiteral("\r\n"));
            // The new line's column counts only the characters moved past the inserted CR LF: in
            // the example, 8 - 4 - 2 = 2 for "de".
            column = int(out.size() - breakAt - 2);
            breakAt = -1;
        }
    }
    return out;
}

TMAPIClass::TMAPIClass(MessageBoxes& boxes) : m_boxes(boxes) {}

// Closes the session first so that Logoff runs while MAPI is still initialized.
TMAPIClass::~TMAPIClass()
{
    if (FMapiState.LoggedOn)
        CloseSession();
    if (FMapiState.Initialized)
        DoneMapi();
}

void TMAPIClass::InitMapi()
{
    // Repeated calls return at once, so SetMapiProfile can call this before every test.
    if (FMapiState.Initialized)
        return;
    FMapiState.Init = {0, 0};
    FLastResult = ExtendedMAPI::MAPIInitialize(&FMapiState.Init);
    if (!failed(FLastResult)) {
        FMapiState.Initialized = true;
        return;
    }
    m_boxes.captioned(QStringLiteral("MS MAPI Subsystem"), BoxIcon::Error, WrapText(initFailureText(FLastResult)));
    // Initialized is still false here, so this only drops any session left from before.
    DoneMapi();
}

void TMAPIClass::DoneMapi()
{
    // References are released before MAPIUninitialize, while MAPI is still running.
    FMapiState.Session.clear();
    if (FMapiState.Initialized) {
        ExtendedMAPI::MAPIUninitialize();
        FMapiState.Initialized = false;
    }
}

bool TMAPIClass::GetProfileNames(QStringList& list, bool& noProfiles)
{
    noProfiles = false;
    Ref<IMAPITable> table;
    // rows stays null unless QueryRows succeeds; it is handed to FreeRowsAndNil on every path.
    SRowSet* rows = nullptr;
    bool ok = false;
    ULONG count = 0;
    FLastResult = ExtendedMAPI::MAPIAdminProfiles(0, FMapiState.ProfAdmin.out());
    if (failed(FLastResult)) {
        FLastError = QStringLiteral("Get IProfAdmin Interface Error");
    } else if (failed(FLastResult = FMapiState.ProfAdmin->GetProfileTable(0, table.out()))) {
        FLastError = ExtendedMAPI::GetMapiErrorText(FMapiState.ProfAdmin.get(), FLastResult);
    } else if (failed(FLastResult = table->GetRowCount(0, &count))) {
        FLastError = ExtendedMAPI::GetMapiErrorText(FMapiState.ProfAdmin.get(), FLastResult);
    } else if (count == 0) {
        noProfiles = true;  // FLastError keeps what it held
    } else if (failed(FLastResult = table->QueryRows(LONG(count), 0, &rows))) {
        FLastError = ExtendedMAPI::GetMapiErrorText(table.get(), FLastResult);
    } else {
        // The caller's list is replaced only on this path; on any failure it keeps what it held.
        list.clear();
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SRow& row = rows->aRow[i];
            // Only rows whose first column is the display name are taken; any other row is
            // skipped.
            if (row.cValues > 0 && row.lpProps[0].ulPropTag == PR_DISPLAY_NAME_A)
                list << QString::fromLocal8Bit(row.lpProps[0].Value.lpszA);
        }
        ok = true;
    }
    ExtendedMAPI::FreeRowsAndNil(rows);
    // The table is released before the admin object it came from. The admin object is never kept
    // between calls.
    table.clear();
    FMapiState.ProfAdmin.clear();
    return ok;
}

void TMAPIClass::SetProfileName(const QString& name)
{
    FMapiState.ProfileName = name;
}

bool TMAPIClass::Logon(bool withDialog, Ref<IMAPISession>& session)
{
    // Or-ing the UI flag in only when withDialog is set keeps OpenSession from ever showing a
    // dialog.
    const ULONG flags = MAPI_NO_MAIL | MAPI_EXTENDED | MAPI_ALLOW_OTHERS | MAPI_NEW_SESSION | (withDialog ? MAPI_LOGON_UI : 0);
    // The local 8-bit copy lives until the call returns, so the pointer passed stays valid.
    const QByteArray profile = FMapiState.ProfileName.toLocal8Bit();
    FLastResult = ExtendedMAPI::MAPILogonEx(FUIParam, profile.constData(), nullptr, flags, session.out());
    // Set even on failure, as LoggedOn records an attempt. CloseSession checks it before logging
    // off.
    FMapiState.LoggedOn = true;
    if (failed(FLastResult)) {
        FLastError = logonFailureCode(FLastResult);
        return false;
    }
    return true;
}

bool TMAPIClass::OpenSession()
{
    return Logon(false, FMapiState.Session);
}

bool TMAPIClass::RunLogonDialog()
{
    // A separate reference, so the dialog logon never replaces the session OpenSession holds. It
    // is logged off here and released when this returns.
    Ref<IMAPISession> session;
    const bool ok = Logon(true, session);
    if (session)
        session->Logoff(FUIParam, 0, 0);
    return ok;
}

void TMAPIClass::CloseSession()
{
    if (!FMapiState.LoggedOn)
        return;
    if (FMapiState.Session)
        FMapiState.Session->Logoff(FUIParam, 0, 0);
    FMapiState.Session.clear();
    FMapiState.LoggedOn = false;
}

bool TMAPIClass::CheckMailbox()
{
    if (!FMapiState.Session)
        return false;
    FMapiState.Store.clear();
    // The result stays in FLastResult but does not decide the return value.
    FLastResult = ExtendedMAPI::OpenPrivateStore(FMapiState.Session.get(), FMapiState.Store, true);
    if (FMapiState.Store) {
        // The store is logged off without waiting and released at once, so none is held after the
        // test.
        ULONG flags = LOGOFF_NO_WAIT;
        FMapiState.Store->StoreLogoff(&flags);
        FMapiState.Store.clear();
    }
    return true;  // the logon decided the test
}
