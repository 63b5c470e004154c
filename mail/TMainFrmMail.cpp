// The main window's mail transport page and MAPI profile tab.
#include "app/HandlerGuard.h"
#include "app/TMainFrm.h"
#include "app/TRadioGroup.h"
#include "app/Widgets.h"
#include "mail/TEmailPage.h"
#include "mail/TMAPIClass.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

// Connects the e-mail page's controls to their handlers. Each handler reads the controls again
// rather than using the signal's value.
void TMainFrm::connectMailHandlers()
{
    TEmailPage* mail = TSEmail;
    on(mail->rgTransport, &TRadioGroup::itemIndexChanged, [this] { rgTransportClick(); });
    on(mail->cbLeaveOnServer, &QCheckBox::toggled, [this] { cbLeaveOnServerClick(); });
    on(mail->cbPOP3SSL, &QCheckBox::toggled, [this] { cbPOP3SSLClick(); });
    on(mail->cbIMAP4SSL, &QCheckBox::toggled, [this] { cbIMAP4SSLClick(); });
    on(mail->cbSMTPSSL, &QCheckBox::toggled, [this] { cbSMTPSSLClick(); });
    on(mail->btnNewProfile, &QPushButton::clicked, [this] { btnNewProfileClick(); });
    // Only the user's choice or typing counts; the program refilling the list does not.
    on(mail->cbProfileNames, &QComboBox::textActivated, [this] { cbProfileNamesChange(); });
    // textEdited fires only for typing, so together with textActivated every user change to the
    // profile name runs a profile test.
    on(mail->cbProfileNames->lineEdit(), &QLineEdit::textEdited, [this] { cbProfileNamesChange(); });
}

// An out-of-range index leaves FTransport as it was. Either way the radio group is set back to
// FTransport through SetItemIndexSilently, and the return value says whether the index was taken.
bool TMainFrm::SetTransport(int index)
{
    const bool valid = index >= 0 && index < Settings::TransportCount;
    if (valid)
        FTransport = qint8(index);
    SetItemIndexSilently(FTransport, TSEmail->rgTransport);
    return valid;
}

// The match is case-insensitive. An unknown name changes nothing and returns false.
bool TMainFrm::SelectTransportByName(const QString& name)
{
    for (int i = 0; i < Settings::TransportCount; ++i)
        if (name.compare(Settings::TransportNames()[std::size_t(i)], Qt::CaseInsensitive) == 0)
            return SetTransport(i);
    return false;
}

void TMainFrm::ShowTransportPages()
{
    TEmailPage* mail = TSEmail;
    QTabWidget* tabs = mail->PageControl2;
    // Tabs are found by widget, so their order on the page does not matter.
    auto show = [tabs](QWidget* tab, bool shown) { tabs->setTabVisible(tabs->indexOf(tab), shown); };
    if (FTransport >= 0 && FTransport < Settings::TransportCount) {
        // Transport 0 shows only the MAPI tab, 1 shows POP and SMTP, and 2 shows IMAP4 and SMTP,
        // since SMTP is shown for every transport except 0.
        show(mail->tsMapi, FTransport == 0);
        show(mail->TsPOP, FTransport == 1);
        show(mail->tsSMTP, FTransport != 0);
        show(mail->tsIMAP4, FTransport == 2);
        // Choosing MAPI retests the profile named on lbProfileInUse.
        if (FTransport == 0)
            SetMapiProfile(mail->lbProfileInUse->text());
    }
    // Runs even when FTransport is out of range and the tabs were left as they were.
    cfgChanged();
}

void TMainFrm::WarnLeaveOnServer()
{
    // Applies only to POP3, transport 1.
    if (FTransport == 1 && TSEmail->cbLeaveOnServer->isChecked())
        m_boxes.plain(QStringLiteral("Warning, to prevent the re-reading of POP3 emails, it is recommended to have "
                                     "'Leave copy of emails on server' un-checked."));
}

void TMainFrm::rgTransportClick()
{
    const BusyCursor busy;
    SetTransport(TSEmail->rgTransport->itemIndex());
    WarnLeaveOnServer();
    ShowTransportPages();  // for Exchange this tests the profile, which may take a while
}

void TMainFrm::cbLeaveOnServerClick()
{
    WarnLeaveOnServer();
    SetConfigChanged(true);
}

namespace {

void switchPort(QCheckBox* ssl, QLineEdit* port, const char* sslPort, const char* plainPort)
{
    // Replaces whatever port was typed with the usual one for the new SSL state; for example,
    // ticking POP3 SSL sets 995.
    port->setText(QLatin1String(ssl->isChecked() ? sslPort : plainPort));
}

} // namespace

void TMainFrm::cbPOP3SSLClick()
{
    switchPort(TSEmail->cbPOP3SSL, TSEmail->ebPOP3Port, "995", "110");
    ShowTransportPages();
}

void TMainFrm::cbIMAP4SSLClick()
{
    switchPort(TSEmail->cbIMAP4SSL, TSEmail->ebIMAP4Port, "993", "143");
    ShowTransportPages();
}

void TMainFrm::cbSMTPSSLClick()
{
    switchPort(TSEmail->cbSMTPSSL, TSEmail->ebSMTPPort, "465", "25");
    ShowTransportPages();
}

bool TMainFrm::FillProfileNames()
{
    QStringList names;
    bool noProfiles = false;
    bool listed = false;
    // Without profiles the system's logon dialog may create one; two attempts at most.
    for (int attempt = 0; attempt < 2; ++attempt) {
        listed = FMapi->GetProfileNames(names, noProfiles);
        // Stops after a listing or any failure other than an empty profile list. Only an empty
        // list runs the logon dialog and lists again.
        if (listed || !noProfiles)
            break;
        FMapi->RunLogonDialog();
    }
    if (!listed) {
        m_boxes.information(QStringLiteral("Error: ") + FMapi->FLastError + QStringLiteral(" when creating profile"));
        return false;
    }
    QComboBox* combo = TSEmail->cbProfileNames;
    // The combo's signals are blocked while it is refilled, so refilling triggers no handler.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(-1);
    // No item is selected and the edit shows the placeholder, so the user must choose again.
    combo->setEditText(QStringLiteral("(Please Select)"));
    return true;
}

// Passes only when a profile list was read, the logon succeeded and CheckMailbox ran; the tick
// image shows the outcome.
bool TMainFrm::SetMapiProfile(const QString& name)
{
    bool passed = false;
    FMapi->InitMapi();
    if (!FillProfileNames()) {
        m_boxes.information(QStringLiteral("Error: ") + FMapi->FLastError + QStringLiteral(" when creating profile"));
    } else {
        FMapi->SetProfileName(name);
        passed = FMapi->OpenSession() && FMapi->CheckMailbox();
    }
    if (!passed)
        m_boxes.information(QStringLiteral("Error: ") + FMapi->FLastError + QStringLiteral(" when testing profile"));
    SetPassFail(passed);
    return passed;
}

void TMainFrm::SetPassFail(bool passed)
{
    // A pass picks entry 1 of TickImgLst and a failure entry 2. value() gives an empty pixmap if
    // the list is shorter.
    TSEmail->imgTest->setPixmap(TickImgLst.value(passed ? 1 : 2));
}

void TMainFrm::btnNewProfileClick()
{
    // Re-enables the profile list, which cbProfileNamesChange disables after each choice.
    TSEmail->cbProfileNames->setEnabled(true);
}

void TMainFrm::cbProfileNamesChange()
{
    const BusyCursor busy;
    TEmailPage* mail = TSEmail;
    // Disabled so another choice cannot start a second test. Only btnNewProfile enables it again.
    mail->cbProfileNames->setEnabled(false);
    const QString profile = mail->cbProfileNames->currentText();
    mail->lbProfileInUse->setText(profile);  // shown before the test runs
    SetMapiProfile(profile);
    cfgChanged();
}
