// The real dialogs behind the seams: message boxes and the folder chooser.
#include "platform/linux/ui/LinuxFolderChooser.h"
#include "platform/linux/ui/LinuxMessageBoxes.h"
#include "platform/linux/ui/LinuxWebBrowser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `act` on the modal dialog once it is up.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> act)
{
    QTimer::singleShot(0, [act] {
        QTRY_VERIFY(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
        act(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}

MessageBox question(BoxButtons buttons)
{
    return MessageBox{BoxIcon::Warning, QStringLiteral("Warning"), QStringLiteral("Create the table?"), buttons,
                      BoxAnswer::Yes};
}

// As root no browser starts: the address is shown, and "Copy" copies it
// without closing the box.
TEST(LinuxWebBrowserTest, RootGetsTheAddressToCopy)
{
    LinuxWebBrowser browser(true);
    const QUrl address(QStringLiteral("https://maps.google.com/maps?q=-37.8349,145.1879&z=16"));
    QString shown;
    bool stayedOpen = false;
    QApplication::clipboard()->clear();
    whenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("&Copy"))
                QTest::mouseClick(button, Qt::LeftButton);
        stayedOpen = box->isVisible();
        box->button(QMessageBox::Close)->click();
    });
    EXPECT_TRUE(browser.open(address));
    EXPECT_TRUE(shown.endsWith(address.toString())) << shown.toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(QApplication::clipboard()->text(), address.toString());
}

// Escape or the title bar's close button is an answer of its own, never "No".
TEST(LinuxMessageBoxesTest, ClosingIsItsOwnAnswer)
{
    LinuxMessageBoxes boxes;
    whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::Closed);
    whenShown<QMessageBox>([](QMessageBox* box) { box->close(); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::Closed);
    whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::No);
    whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::Yes);  // the default button
    whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNoCancel)), BoxAnswer::Cancel);
}

// Markup in a text is shown as it is, and the text can be selected and copied.
TEST(LinuxMessageBoxesTest, PlainSelectableText)
{
    LinuxMessageBoxes boxes;
    const QString markup = QStringLiteral("<h1 style=color:red>Big & red</h1>");
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags flags;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        flags = box->textInteractionFlags();
        box->accept();
    });
    boxes.show(MessageBox{BoxIcon::Information, QStringLiteral("Information"), markup, BoxButtons::Ok, BoxAnswer::Ok});
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(flags & Qt::TextSelectableByMouse);
}

// A folder typed that does not exist yet, nested ones too, is created when
// confirmed; the chooser opens at the current output folder.
TEST(LinuxFolderChooserTest, TypedNewFoldersAreCreated)
{
    QTemporaryDir base;
    const QString current = base.filePath(QStringLiteral("current"));
    ASSERT_TRUE(QDir().mkpath(current));
    LinuxFolderChooser chooser;
    QString openedAt;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        openedAt = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("new/nested/folder"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const auto chosen = chooser.chooseFolder(current);
    EXPECT_EQ(openedAt, current);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, current + QStringLiteral("/new/nested/folder"));
    EXPECT_TRUE(QFileInfo(*chosen).isDir());

    // A stored folder that is gone: the chooser opens at what is left of it.
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        openedAt = dialog->directory().absolutePath();
        dialog->reject();
    });
    EXPECT_FALSE(chooser.chooseFolder(current + QStringLiteral("/gone/deeper")));
    EXPECT_EQ(openedAt, current);
}

} // namespace
