// One step of shared-administration.sh: the real window, started as the
// account that the script switched to, on the shared folder under
// TELVARA_SHARED_BASE. It checks what it loads (TELVARA_EXPECT_SERVER) and
// saves a new value (TELVARA_SAVE_SERVER), or, as a person outside the group
// (TELVARA_OUTSIDER), that it is told why nothing can be read or saved.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "logview/ui/TLogPage.h"
#include "mail/ui/TEmailPage.h"
#include "support/UserTexts.h"
#include "widgets/TMessageBanner.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SharedAdministrationTest, OneAdministratorsTurn)
{
    const QString base = qEnvironmentVariable("TELVARA_SHARED_BASE");
    if (base.isEmpty())
        GTEST_SKIP() << "run by shared-administration.sh";
    const bool outsider = qEnvironmentVariableIsSet("TELVARA_OUTSIDER");
    FakePlatform fake;
    fake.appData.base = base;
    if (outsider) {
        fake.boxes.expect(UserText::kCannotReadSettings + QStringLiteral("\nPermission denied: ") + base +
                          QStringLiteral("/Kestrane/Telvara/Telvara.ini"));
        fake.boxes.expectAny();  // why, and how to join the group
    }
    TMainFrm window(fake.platform());
    EXPECT_EQ(window.TSEmail->ebPOP3Server->text().toStdString(), qEnvironmentVariable("TELVARA_EXPECT_SERVER").toStdString());

    if (outsider) {
        const MessageBox& why = fake.boxes.shown().back();
        EXPECT_EQ(why.icon, BoxIcon::Information);
        EXPECT_TRUE(why.text.contains(QStringLiteral("Changes cannot be saved")));
        EXPECT_TRUE(why.text.contains(QStringLiteral("\"telvara\"")));
        EXPECT_TRUE(why.text.contains(base + QStringLiteral("/Kestrane/Telvara/")));
        EXPECT_TRUE(why.text.contains(QStringLiteral("usermod -aG telvara carol"))) << why.text.toStdString();

        // After start-up the banner keeps saying it, and nothing offers a change.
        window.show();
        EXPECT_TRUE(window.pnAccessBanner->isVisible());
        EXPECT_TRUE(window.pnAccessBanner->text().contains(QStringLiteral("cannot be read or changed")));
        EXPECT_TRUE(window.pnAccessBanner->text().contains(QStringLiteral("usermod -aG telvara carol")));
        int editable = 0;
        for (QWidget* control : window.settingControls().controls()) {
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                editable += !edit->isReadOnly();
            else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
                editable += !memo->isReadOnly();
            else
                editable += control->isEnabled();
        }
        EXPECT_EQ(editable, 0);
        QTest::keyClicks(window.TSEmail->ebPOP3Server, QStringLiteral("x"));
        EXPECT_EQ(window.TSEmail->ebPOP3Server->text(), QString());
        window.SetConfigChanged(true);  // whatever raised the mark, Save stays off
        EXPECT_FALSE(window.btnSaveSettings->isEnabled());
        window.SetConfigChanged(false);
        EXPECT_TRUE(window.TSLog->lbLogNote->isVisibleTo(window.TSLog));
        EXPECT_TRUE(window.TSLog->lbLogNote->text().contains(QStringLiteral("\"telvara\"")));
        EXPECT_FALSE(window.TSLog->btnRefreshLog->isEnabled());
        fake.boxes.expect(UserText::kCannotWriteSettings + QStringLiteral("\nPermission denied: ") + base +
                          QStringLiteral("/Kestrane/Telvara/Telvara.ini"));
        EXPECT_FALSE(window.SaveSettings());
        return;
    }
    // A member sees no banner and may change everything.
    EXPECT_FALSE(window.pnAccessBanner->isVisibleTo(&window));
    EXPECT_FALSE(window.settingsReadOnly());
    window.TSEmail->ebPOP3Server->setText(qEnvironmentVariable("TELVARA_SAVE_SERVER"));
    EXPECT_TRUE(window.SaveSettings());
}

} // namespace
