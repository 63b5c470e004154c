#pragma once

#include "mail/MailCheck.h"

#include <QList>
#include <QPixmap>
#include <QWidget>
#include <memory>

class MessageBoxes;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class SettingControls;
class TMAPIClass;
class TMailCheckDialog;
class TRadioGroup;

// The "EMail Settings" page: transport choice, server tabs, MAPI profiles,
// the check interval and the leave-copy option, with their handlers.
class TEmailPage : public QWidget {
    Q_OBJECT
public:
    // `tickImages` are the window's status images (blank, tick, cross).
    TEmailPage(MessageBoxes& boxes, const QList<QPixmap>& tickImages, QWidget* parent = nullptr);
    ~TEmailPage() override;

    QLabel* Panel1;
    TRadioGroup* rgTransport;
    QTabWidget* PageControl2;
    QWidget *tsSMTP, *TsPOP, *tsIMAP4, *tsMapi;

    QGroupBox* GBSMTP;
    QLineEdit *ebSMTP_TO, *ebSMTP_FROM, *ebSMTPServer, *ebSMTPAccount, *ebSMTPPassword, *ebSMTPPort;
    QCheckBox* cbSMTPSSL;
    QPushButton* btnSMTPTest;

    QGroupBox* GBPop3;
    QLineEdit *ebPOP3Server, *ebPOP3Account, *ebPOP3Password, *ebPOP3Port;
    QCheckBox* cbPOP3SSL;
    QPushButton* btnPOP3Test;

    QGroupBox* GroupBox1;
    QLineEdit *ebIMAP4Server, *ebIMAP4Account, *ebIMAP4Password, *ebIMAP4Port;
    QCheckBox* cbIMAP4SSL;
    QPushButton* btnIMAP4Test;

    QGroupBox* gpMAPI;
    QGroupBox* GroupBox2;
    QLabel* lbProfileInUse;
    QLabel* imgTest;
    QPushButton* btnNewProfile;
    QComboBox* cbProfileNames;
    QLabel* pnMAPIPROFILE;
    QLineEdit* ebMAPI_To;

    QGroupBox* GBUI;
    QLineEdit* ebUpdateInterval;
    QComboBox* cbUpdateUnits;
    QCheckBox* cbLeaveOnServer;

    // The selected transport (0 Exchange, 1 POP3, 2 IMAP4) and the MAPI
    // profile object, which the window creates during start-up.
    qint8 FTransport = 1;
    std::unique_ptr<TMAPIClass> FMapi;
    // The transport's name as the settings file holds it, kept for start-up.
    QString FTransportName;

    void bindSettings(SettingControls& controls);
    // The transports offered, by name.
    void FillTransportList();

    bool SetTransport(int index);
    bool SelectTransportByName(const QString& name);
    void ShowTransportPages();
    void WarnLeaveOnServer();
    void rgTransportClick();
    void cbLeaveOnServerClick();
    void cbPOP3SSLClick();
    void cbIMAP4SSLClick();
    void cbSMTPSSLClick();
    bool FillProfileNames();
    bool SetMapiProfile(const QString& name);
    void SetPassFail(bool passed);
    void btnNewProfileClick();
    void cbProfileNamesChange();
    // Marks the ports and the update interval that the collector would
    // refuse; RefusedValues names them, for the warning on saving.
    void UpdateRefusedMarks();
    QStringList RefusedValues() const;

    // "Test" on a server tab: checks what the tab's boxes hold now in a
    // dialog of its own, which it returns.
    TMailCheckDialog* TestServer(mailcheck::Protocol protocol);

signals:
    void configChanged();

private:
    void cfgChanged() { emit configChanged(); }
    void connectHandlers();

    MessageBoxes& m_boxes;
    const QList<QPixmap>& m_tickImages;
};
