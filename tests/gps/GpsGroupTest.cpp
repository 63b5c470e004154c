/*
 * Tests the GPS group on the advanced page of the main window. Ticking the diagnostics box turns
 * the target latitude, longitude, radius and map button on or off and marks the configuration
 * changed. Stored settings fill the boxes but never the tick. Each box is checked as a decimal in
 * the user's locale, with an error box for a bad value. The map button opens a map address, or
 * shows that address when no browser starts. Cases that write settings call start() themselves
 * before gps() is used, so gps() finds their window already built.
 */
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "gps/ui/TGpsGroup.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class GpsGroupTest : public WindowTest {
protected:
    // Builds and shows the window only when none exists yet, so a window a case started with its
    // own settings is kept; switching to tab index 4 brings up the page whose GroupBox4 is
    // returned.
    TGpsGroup& gps()
    {
        if (!window) {
            makeDataFolder();
            start();
            window->show();
            window->PageControl1->setCurrentIndex(4);
        }
        return *window->tbAdvanced->GroupBox4;
    }
    // The four widgets the tick controls, gathered so each check covers all of them.
    std::vector<QWidget*> targets()
    {
        return {gps().ebTargetLatitude, gps().ebTargetLongitude, gps().ebTargetRadius, gps().btnMap};
    }
};

TEST_F(GpsGroupTest, EnablingSwitchesTheTargetAndMarksTheChange)
{
    for (QWidget* w : targets())
        EXPECT_FALSE(w->isEnabled());
    // A freshly loaded window starts unchanged, so the change seen after ticking comes from the
    // tick.
    EXPECT_FALSE(window->FConfigChanged);
    gps().cbGPSDiagEn->setChecked(true);
    for (QWidget* w : targets())
        EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(window->FConfigChanged);
    // Cleared here so the check after unticking proves the untick marks a change on its own.
    window->SetConfigChanged(false);
    gps().cbGPSDiagEn->setChecked(false);
    for (QWidget* w : targets())
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(window->FConfigChanged);
}

TEST_F(GpsGroupTest, AStoredTickIsNotKept)
{
    // WantResult=1 is stored, yet the box stays unticked; the latitude is still loaded into its
    // box, which stays disabled.
    writeSettings("[GPS]\nWantResult=1\nTargetLat=-1.5\n");
    TMainFrm& w = start();
    EXPECT_FALSE(w.tbAdvanced->GroupBox4->cbGPSDiagEn->isChecked());
    EXPECT_FALSE(w.tbAdvanced->GroupBox4->ebTargetLatitude->isEnabled());
    EXPECT_EQ(w.tbAdvanced->GroupBox4->ebTargetLatitude->text(), QStringLiteral("-1.5"));
}

TEST_F(GpsGroupTest, AnEmptiedBoxBecomesZeroWithoutAMessage)
{
    gps().cbGPSDiagEn->setChecked(true);
    gps().ebTargetRadius->selectAll();
    // Deleting all text leaves "0" in the box, and no message box is recorded.
    QTest::keyClick(gps().ebTargetRadius, Qt::Key_Delete);
    EXPECT_EQ(gps().ebTargetRadius->text(), QStringLiteral("0"));
    EXPECT_TRUE(fake.boxes.shown().empty());
}

TEST_F(GpsGroupTest, EachValueIsCheckedAsItIsTyped)
{
    gps().cbGPSDiagEn->setChecked(true);
    QLineEdit* latitude = gps().ebTargetLatitude;
    latitude->selectAll();
    // Registered before typing because the message comes while typing is under way; the text is
    // still kept whole.
    fake.boxes.expect(QStringLiteral("GPS target latitude should be a decimal"));
    QTest::keyClicks(latitude, QStringLiteral("-37.5"));  // only "-" alone is no decimal
    EXPECT_EQ(latitude->text(), QStringLiteral("-37.5"));
    EXPECT_EQ(fake.boxes.shown().back().title, UserText::kErrorTitle);

    fake.boxes.expect(QStringLiteral("GPS target longitude should be a decimal"));
    gps().ebTargetLongitude->setText(QStringLiteral("east"));
    // Each expectation is registered before the edit that raises its message.
    fake.boxes.expect(QStringLiteral("GPS target radius should be a decimal"));
    gps().ebTargetRadius->setText(QStringLiteral("12,5"));  // a comma in a full-stop locale
    EXPECT_EQ(gps().ebTargetRadius->text(), QStringLiteral("12,5"));  // kept as typed
}

TEST_F(GpsGroupTest, ACommaLocaleTakesACommaRadius)
{
    // With a comma as the locale's separator, comma values load from the settings and a typed
    // comma radius raises no box.
    fake.userLocale.locale.decimalSeparator = QLatin1Char(',');
    writeSettings("[GPS]\nTargetLat=-37,8349\nTargetLon=145,1879\nMaxError=50,0\n");
    start();
    window->tbAdvanced->GroupBox4->ebTargetRadius->setText(QStringLiteral("12,5"));
    EXPECT_TRUE(fake.boxes.shown().empty());
}

TEST_F(GpsGroupTest, ALoadedValueThatIsNoDecimalIsReportedAtStartUp)
{
    writeSettings("[GPS]\nTargetLat=north\n");
    fake.boxes.expect(QStringLiteral("GPS target latitude should be a decimal"));
    // Reporting a bad stored value at start-up does not count as a change to the configuration.
    EXPECT_FALSE(start().FConfigChanged);
}

TEST_F(GpsGroupTest, TheMapOpensTheTarget)
{
    gps().cbGPSDiagEn->setChecked(true);
    // The blanks around the latitude do not reach the address, which ends with the bare pair of
    // numbers.
    gps().ebTargetLatitude->setText(QStringLiteral(" -37.8349 "));
    gps().ebTargetLongitude->setText(QStringLiteral("145.1879"));
    QTest::mouseClick(gps().btnMap, Qt::LeftButton);
    ASSERT_EQ(fake.webBrowser.opened.size(), 1);
    EXPECT_TRUE(fake.webBrowser.opened[0].toString().endsWith(QStringLiteral("q=-37.8349,145.1879&ie=UTF8&z=16")));
}

// Without a browser the address is shown instead, to be opened elsewhere.
TEST_F(GpsGroupTest, WithoutABrowserTheAddressIsShown)
{
    // The browser reports failure, so the address goes into an information box instead.
    fake.webBrowser.works = false;
    gps().cbGPSDiagEn->setChecked(true);
    gps().ebTargetLatitude->setText(QStringLiteral("-37.8349"));
    gps().ebTargetLongitude->setText(QStringLiteral("145.1879"));
    fake.boxes.expect(QStringLiteral("No web browser could be started. The map's address is:\r\n\r\n"
                                     "https://maps.google.com/maps?f=q&source=s_q&hl=en&geocode=&q=-37.8349,145.1879&ie=UTF8&z=16"));
    QTest::mouseClick(gps().btnMap, Qt::LeftButton);
    EXPECT_EQ(fake.boxes.shown().back().icon, BoxIcon::Information);
}

} // namespace
