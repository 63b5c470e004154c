#pragma once

#include "mail/MapiDefs.h"

#include <QString>
#include <QStringList>

class MessageBoxes;

struct T_Mapi_Struct {
    bool Initialized = false;
    bool LoggedOn = false;  // a logon was attempted since the last log-off
    Mapi::MAPIINIT_0 Init{0, 0};
    Mapi::Ref<Mapi::IProfAdmin> ProfAdmin;  // held only while the profile list is read
    QString ProfileName = QStringLiteral("(Please Select)");
    Mapi::Ref<Mapi::IMAPISession> Session;  // the session of the last logon without dialog
    Mapi::Ref<Mapi::IMsgStore> Store;       // held only while the mailbox test runs
};

// The MAPI profile object: lists the machine's profiles and tests a logon.
class TMAPIClass {
public:
    explicit TMAPIClass(MessageBoxes& boxes);
    ~TMAPIClass();
    TMAPIClass(const TMAPIClass&) = delete;
    TMAPIClass& operator=(const TMAPIClass&) = delete;

    T_Mapi_Struct FMapiState;
    Mapi::ULONG_PTR FUIParam = 0;  // MAPI dialogs have no owner window
    Mapi::HRESULT FLastResult = 0;
    QString FLastError;

    void InitMapi();
    void DoneMapi();
    bool GetProfileNames(QStringList& list, bool& noProfiles);
    void SetProfileName(const QString& name);
    bool Logon(bool withDialog, Mapi::Ref<Mapi::IMAPISession>& session);
    bool OpenSession();
    bool RunLogonDialog();
    void CloseSession();
    bool CheckMailbox();

private:
    MessageBoxes& m_boxes;
};

// Text broken into lines of at most maxColumns characters after blanks,
// hyphens and tabs, each break a CR LF; carriage returns already in the text
// do not count as breaks.
QString WrapText(const QString& text, int maxColumns = 80);
