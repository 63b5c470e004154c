// Values from the settings file, the log, a server or a driver are shown as
// the text they are: markup in them is never rendered.
#include "app/WindowFixture.h"
#include "formats/ui/TFilePage.h"
#include "mail/ui/TEmailPage.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

const QString kMarkup = QStringLiteral("<h1 style=color:red>Big & red</h1>");

class PlainTextTest : public WindowTest {};

TEST_F(PlainTextTest, EveryLabelOfTheWindow)
{
    writeSettings("[MAPI]\nMapiProfile=" + kMarkup.toUtf8() + "\n[FILE]\nPath=<b>bold</b>\n");
    TMainFrm& w = start();
    EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), kMarkup);
    EXPECT_EQ(w.TSFile->pnPath->text(), QStringLiteral("<b>bold</b>"));
    for (const QLabel* label : w.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

} // namespace
