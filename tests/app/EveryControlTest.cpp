// Nothing a user does may end the program: every enabled control of every
// page is operated (clicked, toggled, typed into, chosen from), after an
// early end of start-up and after a normal one, with every box answered by
// its default button. The suite also runs under the sanitizers.
#include "app/WindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class EveryControlTest : public WindowTest {
protected:
    // Operates each enabled, visible control once, page by page.
    void operateEverything(TMainFrm& w)
    {
        fake.boxes.answerEveryBox();
        fake.folderChooser.answer = base.filePath(QStringLiteral("out"));
        int operated = 0;
        for (int page = 0; page < w.PageControl1->count(); ++page) {
            w.PageControl1->setCurrentIndex(page);
            operated += operate(w, w.PageControl1->widget(page));
            // Each tab of the page's own tab controls in turn.
            for (QTabWidget* tabs : w.PageControl1->widget(page)->findChildren<QTabWidget*>()) {
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    if (!tabs->isTabVisible(tab))
                        continue;
                    tabs->setCurrentIndex(tab);
                    operated += operate(w, tabs->widget(tab));
                }
            }
        }
        EXPECT_GT(operated, 100);  // the controls of every page were reached
        // The bottom bar too: save, start, stop.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(w.btnSaveSettings),
                                        static_cast<QAbstractButton*>(w.btnStart), static_cast<QAbstractButton*>(w.btnStop)})
            if (button->isEnabled())
                button->click();
    }

    int operate(TMainFrm& w, QWidget* root)
    {
        QCoreApplication::processEvents();
        int operated = 0;
        {
            const QList<QWidget*> controls = root->findChildren<QWidget*>();
            for (QWidget* control : controls) {
                // Controls that an earlier one hid or disabled are skipped, as a user would.
                if (!control->isVisibleTo(&w) || !control->isEnabled() || control->parentWidget()->inherits("QComboBox"))
                    continue;
                SCOPED_TRACE(control->objectName().toStdString());
                if (auto* combo = qobject_cast<QComboBox*>(control)) {
                    for (int i = 0; i < combo->count() && combo->isEnabled(); ++i) {
                        combo->setCurrentIndex(i);
                        emit combo->activated(i);
                        emit combo->textActivated(combo->itemText(i));
                    }
                    if (combo->isEditable() && combo->isEnabled()) {
                        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Typed <b>name</b>"));
                        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
                    }
                } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                    if (edit->parentWidget()->inherits("QComboBox"))
                        continue;
                    QTest::keyClicks(edit, QStringLiteral("1;x}{\"'<b>"));
                    edit->insert(QStringLiteral("é"));
                    edit->clear();
                    QTest::keyClicks(edit, QStringLiteral("-1e999"));
                } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
                    QTest::keyClicks(memo, QStringLiteral("[ESN] x"));
                } else if (auto* list = qobject_cast<QListWidget*>(control)) {
                    for (int i = 0; i < list->count(); i += 7) {
                        list->setCurrentRow(i);
                        QTest::keyClick(list, Qt::Key_Return);
                    }
                } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                    if (button->objectName() == QLatin1String("btnExit"))
                        continue;  // closing is tested on its own
                    button->click();
                    if (button->isCheckable() && !qobject_cast<QRadioButton*>(button) && button->isEnabled())
                        button->click();
                } else {
                    continue;
                }
                ++operated;
            }
        }
        return operated;
    }
};

TEST_F(EveryControlTest, AfterANormalStart)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    operateEverything(w);
}

TEST_F(EveryControlTest, AfterAnEarlyEndOfStartUp)
{
    fake.appData.base = base.filePath(QStringLiteral("no-such-base"));
    fake.boxes.answerEveryBox();
    TMainFrm& w = start();
    ASSERT_TRUE(w.FDataPath.isEmpty());
    w.show();
    operateEverything(w);
    EXPECT_FALSE(QFile::exists(QStringLiteral("Telvara.ini")));
}

} // namespace
