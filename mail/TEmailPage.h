/*
 * Declares the widgets of the e-mail settings page as public pointers that the main window's
 * handlers read and set directly. It has one tab per transport, each with its server fields and
 * SSL box, plus the MAPI profile controls and the polling options.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TRadioGroup;

// The "EMail Settings" page: transport choice, server tabs, MAPI profiles,
// the check interval and the leave-copy option.
class TEmailPage : public QWidget {
    Q_OBJECT
public:
    explicit TEmailPage(QWidget* parent = nullptr);

    QLabel* Panel1;
    TRadioGroup* rgTransport;
    QTabWidget* PageControl2;
    // The main window shows or hides these tabs according to the chosen transport.
    QWidget *tsSMTP, *TsPOP, *tsIMAP4, *tsMapi;

    QGroupBox* GBSMTP;
    QLineEdit *ebSMTP_TO, *ebSMTP_FROM, *ebSMTPServer, *ebSMTPAccount, *ebSMTPPassword, *ebSMTPPort;
    QCheckBox* cbSMTPSSL;

    QGroupBox* GBPop3;
    QLineEdit *ebPOP3Server, *ebPOP3Account, *ebPOP3Password, *ebPOP3Port;
    QCheckBox* cbPOP3SSL;

    QGroupBox* GroupBox1;
    QLineEdit *ebIMAP4Server, *ebIMAP4Account, *ebIMAP4Password, *ebIMAP4Port;
    QCheckBox* cbIMAP4SSL;

    QGroupBox* gpMAPI;
    QGroupBox* GroupBox2;
    QLabel* lbProfileInUse;
    // Shows the pass or fail picture of the last profile test.
    QLabel* imgTest;
    QPushButton* btnNewProfile;
    QComboBox* cbProfileNames;
    QLabel* pnMAPIPROFILE;
    QLineEdit* ebMAPI_To;

    QGroupBox* GBUI;
    QLineEdit* ebUpdateInterval;
    QComboBox* cbUpdateUnits;
    QCheckBox* cbLeaveOnServer;
};
