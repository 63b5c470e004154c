// The real dialogs behind the seams: message boxes and the folder chooser.
#include "platform/linux/ui/LinuxFolderChooser.h"
#include "platform/linux/ui/ServerFolderChooser.h"
#include "platform/linux/ui/LinuxMessageBoxes.h"
#include "platform/linux/ui/LinuxWebBrowser.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDialogButtonBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <QApplication>
#include <QInputDialog>
#include <cerrno>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The folder chooser without the desktop's portal: Qt's dialog, no bus.
class LinuxDialogsTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, and path() builds names inside it, so no test
    // touches folders outside it.
    QTemporaryDir base;
    // A connection under a name no bus was opened with is not connected, so this chooser shows
    // Qt's own QFileDialog, which the Qt chooser tests below drive by its child widgets.
    LinuxFolderChooser chooser{QDBusConnection(QStringLiteral("no bus"))};
    QString path(const QString& name) const { return base.filePath(name); }
};

// Runs `act` on the modal dialog once it is up.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> act)
{
    // The zero-delay timer fires once the event loop turns, which is inside the modal loop of the
    // call under test, so whenShown must be called just before the call that opens the dialog.
    // QTRY_VERIFY polls until a modal widget of the wanted type is active, and returns from the
    // lambda if none comes, so act is never given null.
    QTimer::singleShot(0, [act] {
        QTRY_VERIFY(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
        act(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}

// A warning with Yes as its default button; the tests vary only the buttons, so Return has a known
// answer.
MessageBox question(BoxButtons buttons)
{
    return MessageBox{BoxIcon::Warning, QStringLiteral("Warning"), QStringLiteral("Create the table?"), buttons,
                      BoxAnswer::Yes};
}

// As root no browser starts: the address is shown, and "Copy" copies it
// without closing the box.
TEST_F(LinuxDialogsTest, BrowserAsRootGivesTheAddressToCopy)
{
    // The argument puts the browser in the as-root case, where open shows a message box with the
    // address instead of starting a browser.
    LinuxWebBrowser browser(true);
    const QUrl address(QStringLiteral("https://maps.google.com/maps?q=-37.8349,145.1879&z=16"));
    QString shown;
    bool stayedOpen = false;
    // Cleared first, so the last check can pass only if Copy put the address there.
    QApplication::clipboard()->clear();
    whenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        // Copy is found by its text, mnemonic ampersand included, and clicked with the mouse so it
        // goes through the button as a user's click would.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("&Copy"))
                QTest::mouseClick(button, Qt::LeftButton);
        // Read before Close is clicked, so it shows that Copy by itself left the box open.
        stayedOpen = box->isVisible();
        // Close ends the box's modal loop, which lets browser.open return.
        box->button(QMessageBox::Close)->click();
    });
    // open still reports success though no browser was started.
    EXPECT_TRUE(browser.open(address));
    EXPECT_TRUE(shown.endsWith(address.toString())) << shown.toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(QApplication::clipboard()->text(), address.toString());
}

// Escape or the title bar's close button is an answer of its own, never "No".
TEST_F(LinuxDialogsTest, ClosingABoxIsItsOwnAnswer)
{
    // Each whenShown is queued just before its own show, since each show runs a modal loop of its
    // own and the action fires inside it.
    LinuxMessageBoxes boxes;
    // With only Yes and No, Escape gives Closed rather than No.
    whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::Closed);
    // close() is what the title bar's close button does.
    whenShown<QMessageBox>([](QMessageBox* box) { box->close(); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::Closed);
    whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::No);
    // Return presses the default button, which question() sets to Yes.
    whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNo)), BoxAnswer::Yes);  // the default button
    // Once Cancel is among the buttons, Escape answers Cancel instead of Closed.
    whenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(boxes.show(question(BoxButtons::YesNoCancel)), BoxAnswer::Cancel);
}

// Markup in a text is shown as it is, and the text can be selected and copied.
TEST_F(LinuxDialogsTest, BoxTextIsPlainAndSelectable)
{
    LinuxMessageBoxes boxes;
    // Rich text would render this as a red heading; the check below wants the tags shown
    // literally.
    const QString markup = QStringLiteral("<h1 style=color:red>Big & red</h1>");
    // Starts at AutoText, so if the lambda never runs the PlainText check fails.
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags flags;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        flags = box->textInteractionFlags();
        // accept ends the modal loop so show returns.
        box->accept();
    });
    boxes.show(MessageBox{BoxIcon::Information, QStringLiteral("Information"), markup, BoxButtons::Ok, BoxAnswer::Ok});
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(flags & Qt::TextSelectableByMouse);
}

// Reaches into Qt's widget-based file dialog by the object name of its button box; the Open role
// button is the one that chooses. A native dialog would have no such child.
QPushButton* chooseButton(QFileDialog* dialog)
{
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
}

// A new folder typed by name, nested ones too, is chosen with the mouse as
// with Enter, and created.
TEST_F(LinuxDialogsTest, QtChooserCreatesTypedNewFoldersByMouseOrEnter)
{
    // The start folder must exist for the dialog to open at it.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("current"))));
    // Runs once by mouse and once by Enter, with different names so the second run cannot find a
    // folder the first one made.
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "Choose clicked" : "Enter pressed");
        const QString typed = mouse ? QStringLiteral("new/nested/folder") : QStringLiteral("by/keyboard");
        QString openedAt;
        bool chooseEnabled = false;
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            openedAt = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            QTest::keyClicks(name, typed);
            // Lets the dialog react to the typing before the Choose button's state is read.
            QCoreApplication::processEvents();
            // Choose must be enabled although the typed folder does not exist yet.
            chooseEnabled = chooseButton(dialog)->isEnabled();
            if (mouse)
                QTest::mouseClick(chooseButton(dialog), Qt::LeftButton);
            else
                QTest::keyClick(name, Qt::Key_Return);
        });
        // chooseFolder blocks in the dialog's modal loop, where the queued action types and
        // chooses, then returns the choice.
        const auto chosen = chooser.chooseFolder(path(QStringLiteral("current")), QString());
        EXPECT_EQ(openedAt, path(QStringLiteral("current")));
        EXPECT_TRUE(chooseEnabled);
        ASSERT_TRUE(chosen);
        // The typed relative path is joined to the folder the dialog opened at, e.g. base/current/
        // plus new/nested/folder.
        EXPECT_EQ(chosen->folder, path(QStringLiteral("current/")) + typed);
        EXPECT_EQ(chosen->problem, QString());
        // Every level of the typed path was created, not just the last.
        EXPECT_TRUE(QFileInfo(chosen->folder).isDir());
    }
}

// A folder that cannot be created is taken all the same, with the system's reason.
TEST_F(LinuxDialogsTest, QtChooserTakesAFolderThatCannotBeCreatedWithTheReason)
{
    // A regular file, so a folder under it cannot be made and mkdir fails with ENOTDIR.
    QFile file(path(QStringLiteral("a file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(name, QStringLiteral("a file/inside"));
        // The name field's completer may pop up a list; closing it lets the following click reach
        // Choose.
        if (QWidget* completions = QApplication::activePopupWidget())
            completions->close();  // as the user's first click elsewhere does
        QTest::mouseClick(chooseButton(dialog), Qt::LeftButton);

    });
    const auto chosen = chooser.chooseFolder(base.path(), QString());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->folder, path(QStringLiteral("a file/inside")));
    // The reason is a fixed text followed by the system's message for ENOTDIR.
    EXPECT_EQ(chosen->problem, QStringLiteral("does not exist and could not be created: Not a directory"));
}

// The chooser opens at what exists of the stored folder; a Windows path, or
// none, opens it at the default output folder, or at what exists of that.
TEST_F(LinuxDialogsTest, QtChooserOpensAtTheNearestExistingFolder)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("current"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("default"))));
    // near is the stored folder, fallback the default output folder, opened where the dialog must
    // start. In order: gone/deeper is missing, so it climbs to current; a Windows path is passed
    // over for the fallback; a fallback whose last part is missing climbs to default; a relative
    // path with no fallback opens at the home folder.
    const struct {
        QString near, fallback, opened;
    } cases[] = {
        {path(QStringLiteral("current/gone/deeper")), path(QStringLiteral("default")), path(QStringLiteral("current"))},
        {QStringLiteral("C:\\TelvaraData\\TelvaraLogs"), path(QStringLiteral("default")), path(QStringLiteral("default"))},
        {QString(), path(QStringLiteral("default/not yet")), path(QStringLiteral("default"))},
        {QStringLiteral("relative/folder"), QString(), QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.near.toStdString());
        QString openedAt;
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            openedAt = dialog->directory().absolutePath();
            // Rejecting cancels, so chooseFolder returns no choice.
            dialog->reject();
        });
        EXPECT_FALSE(chooser.chooseFolder(c.near, c.fallback));
        EXPECT_EQ(openedAt, c.opened);
    }
}

// The desktop portal's file chooser, served by the test on a bus of its own,
// in a thread of its own as a real portal is a process of its own.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    // Keeps the bus so the Response signal can be sent on it later.
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    // Exported as a D-Bus property, so a caller asking the portal's version gets 3.
    uint version() const { return 3; }

    // What it was asked, and what it answers.
    QVariantMap options;
    // The Response code sent back: 0 is success, 1 a cancel.
    uint response = 0;
    QString uri;

public slots:
    // The portal's OpenFile takes the parent window, a title and options and returns a request
    // handle path; the trailing QDBusMessage is filled by QtDBus with the incoming call and is not
    // part of the D-Bus signature.
    QDBusObjectPath OpenFile(const QString&, const QString&, const QVariantMap& given, const QDBusMessage& call)
    {
        options = given;
        // The handle path follows the portal's rule: the caller's unique name without its leading
        // colon and with dots as underscores, then the handle_token it sent; a caller ":1.42"
        // gives ".../request/1_42/<token>".
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(call.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')),
                                      given.value(QStringLiteral("handle_token")).toString());
        // Sent 50 ms later from the portal's thread, so the method's reply reaches the caller
        // before the signal does.
        QTimer::singleShot(50, this, [this, path] {
            QDBusMessage answer = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            // The answer carries the response code and a results map whose uris list holds the one
            // URI set by the test.
            answer << response << QVariantMap{{QStringLiteral("uris"), QStringList{uri}}};
            m_bus.send(answer);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

TEST_F(LinuxDialogsTest, PortalChooserShowsTheDesktopsDialogAndCreatesTypedNewFolders)
{
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // A session bus listening on a Unix socket in the temporary folder, letting any client own any
    // name and send anywhere, so the fake can take the portal's well-known name.
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(dir.filePath(QStringLiteral("bus")))
                     .toUtf8());
    config.close();
    QProcess daemon;
    // --nofork keeps the daemon a child that kill can stop; --print-address writes the address to
    // connect to on its standard output.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    // The first line of output is the bus address.
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Kills the daemon on every way out of the test, failed ASSERTs included.
    const auto stopDaemon = qScopeGuard([&] {
        daemon.kill();
        daemon.waitForFinished();
    });
    {
        // Two connections make the portal and the chooser distinct clients with unique names of
        // their own, which the handle path is built from.
        QDBusConnection portalBus = QDBusConnection::connectToBus(address, QStringLiteral("fake portal"));
        QDBusConnection windowBus = QDBusConnection::connectToBus(address, QStringLiteral("window"));
        ASSERT_TRUE(portalBus.isConnected() && windowBus.isConnected());
        // The portal's slots run in this thread so they can answer while the main thread waits
        // inside the chooser.
        QThread thread;
        FakePortal portal(portalBus);
        portal.moveToThread(&thread);
        thread.start();
        // Declared after the portal, so it runs first on the way out and the thread has stopped
        // before the portal and the QThread are destroyed.
        const auto stopThread = qScopeGuard([&] {
            thread.quit();
            thread.wait();
        });
        // The well-known name the chooser calls.
        ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        // Exports OpenFile and the version property.
        ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));

        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("current"))));
        LinuxFolderChooser portalChooser(windowBus);
        const QString created = dir.filePath(QStringLiteral("current/new/deep"));
        // The portal answers with a folder two levels below current that does not exist yet, so
        // the chooser must create it.
        portal.uri = QUrl::fromLocalFile(created).toString();
        // current/gone does not exist, so the chooser is expected to send current as the start
        // folder.
        const auto chosen = portalChooser.chooseFolder(dir.filePath(QStringLiteral("current/gone")), QString());
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->folder, created);
        EXPECT_TRUE(QFileInfo(created).isDir());
        EXPECT_EQ(chosen->problem, QString());
        // The chooser asks the portal for a folder rather than a file.
        EXPECT_EQ(portal.options.value(QStringLiteral("directory")).toBool(), true);
        // current_folder travels as bytes: the encoded path with a terminating NUL.
        EXPECT_EQ(portal.options.value(QStringLiteral("current_folder")).toByteArray(),
                  QFile::encodeName(dir.filePath(QStringLiteral("current"))) + '\0');

        // A cancel code makes chooseFolder return no choice.
        portal.response = 1;  // cancelled
        EXPECT_FALSE(portalChooser.chooseFolder(dir.path(), QString()));

        portal.response = 0;
        // /proc/version is a file, so no folder can be created under it; the choice comes back all
        // the same, with the reason.
        portal.uri = QUrl::fromLocalFile(QStringLiteral("/proc/version/x")).toString();
        const auto refused = portalChooser.chooseFolder(dir.path(), QString());
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->problem.startsWith(QStringLiteral("does not exist and could not be created: ")))
            << refused->problem.toStdString();
    }
    // Closes both named connections after the objects using them are gone and before the guard
    // kills the daemon.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("window"));
}

} // namespace

#include "LinuxDialogsTest.moc"

namespace {

// Another machine's output folder is browsed through a listing made there
// (here the same listing, of a folder that stands for the server's), opened
// with Enter or a double click, typed as a path or a new name, and made there:
// this machine's folder dialogs are not shown.
TEST_F(LinuxDialogsTest, ServerFolderIsBrowsedTypedAndMadeOnTheServer)
{
    // These folders stand for the server's; the hidden one must not be listed.
    for (const char* folder : {"srv/telvara/out", "srv/telvara/archive", "srv/Backup", "srv/.hidden"})
        ASSERT_TRUE(QDir().mkpath(path(QLatin1String(folder))));
    // A file, which the listing must leave out.
    QFile(path(QStringLiteral("srv/a file"))).open(QIODevice::WriteOnly);
    // A symbolic link to a folder, which the listing shows as "linked".
    ASSERT_TRUE(QFile::link(path(QStringLiteral("srv/telvara")), path(QStringLiteral("srv/linked"))));
    QStringList listed, made;
    // What the make callback returns: 0 for made, otherwise an errno whose text becomes the
    // problem.
    int answer = 0;
    // The chooser gets a host name for its labels, a callback that makes a folder and one that
    // lists one; both record what they were asked, so the test checks that each ran only for the
    // expected folders.
    ServerFolderChooser server(
        QStringLiteral("gateway"),
        [&](const QString& folder) {
            made << folder;
            return answer;
        },
        [&](const QString& near) {
            listed << near;
            return SafeFile::listFolders(near);
        });
    // The names in the list, in the order shown.
    auto shown = [](QDialog* dialog) {
        QStringList names;
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lbFolders"));
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    };
    auto choose = [&](const QString& near, std::function<void(QDialog*)> act) {
        whenShown<QDialog>([act](QDialog* dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));  // for the keys to go where the focus is
            act(dialog);
        });
        return server.chooseFolder(near, QString());
    };

    // Opens at the nearest folder that exists, with the wanted one below; by the keyboard.
    QStringList first;
    // srv/new/deeper does not exist, so the listing shows srv while the edit keeps the wanted
    // path.
    auto chosen = choose(path(QStringLiteral("srv/new/deeper")), [&](QDialog* dialog) {
        first = shown(dialog);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lbFolders"));
        auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("ebFolder"));
        EXPECT_EQ(folder->text(), path(QStringLiteral("srv/new/deeper")));
        EXPECT_TRUE(folder->hasFocus());
        // Tab moves focus into the list; entering it must not replace the typed folder.
        QTest::keyClick(folder, Qt::Key_Tab);
        EXPECT_TRUE(list->hasFocus());
        EXPECT_EQ(folder->text(), path(QStringLiteral("srv/new/deeper"))) << "passing through the list chose";
        QTest::keyClick(list, Qt::Key_End);  // "telvara"
        // Return on a listed folder opens it instead of choosing it.
        QTest::keyClick(list, Qt::Key_Return);  // opens it, chooses nothing
        EXPECT_EQ(shown(dialog), QStringList({"archive", "out"}));
        QTest::keyClick(list, Qt::Key_Return);  // nothing picked there yet: still nothing chosen
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lbShown"))->text(),
                  QStringLiteral("Folders in %1 on gateway:").arg(path(QStringLiteral("srv/telvara"))));
        // The first Down selects archive, the second out; selecting puts the item's full path in
        // the edit.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(folder->text(), path(QStringLiteral("srv/telvara/out")));
        // Return in the edit accepts the dialog with its text.
        QTest::keyClick(folder, Qt::Key_Return);
    });
    EXPECT_EQ(first, QStringList({"Backup", "linked", "telvara"}));  // no file, no hidden folder
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->folder, path(QStringLiteral("srv/telvara/out")));
    EXPECT_TRUE(chosen->problem.isEmpty());
    // The make callback is asked for the chosen folder even though it already exists.
    EXPECT_EQ(made, QStringList{path(QStringLiteral("srv/telvara/out"))});
    // Listed first with the stored path, then with the folder opened by Return.
    EXPECT_EQ(listed, QStringList({path(QStringLiteral("srv/new/deeper")), path(QStringLiteral("srv/telvara"))}));

    // Up by Enter on it; with the mouse into a folder, a new name typed there; made on the "server" only.
    answer = EACCES;
    chosen = choose(path(QStringLiteral("srv/telvara")), [&](QDialog* dialog) {
        auto* up = dialog->findChild<QPushButton*>(QStringLiteral("btnUp"));
        // Return on a focused push button clicks it.
        up->setFocus();
        QTest::keyClick(up, Qt::Key_Return);  // goes up, chooses nothing
        EXPECT_EQ(shown(dialog), QStringList({"Backup", "linked", "telvara"}));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lbFolders"));
        const QRect backup = list->visualItemRect(list->item(0));
        // Item views take mouse events on their viewport; the single click selects Backup, the
        // double click opens it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, backup.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, backup.center());
        EXPECT_EQ(shown(dialog), QStringList());
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lbListing"))->text(),
                  path(QStringLiteral("srv/Backup")) + QStringLiteral(" holds no folders."));
        auto* folder = dialog->findChild<QLineEdit*>(QStringLiteral("ebFolder"));
        folder->clear();
        // The spaces are trimmed and the relative name is joined to the shown folder, giving
        // srv/Backup/2026.
        QTest::keyClicks(folder, QStringLiteral(" 2026 "));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("&Choose"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->folder, path(QStringLiteral("srv/Backup/2026")));
    EXPECT_EQ(chosen->problem, QStringLiteral("does not exist and could not be created: Permission denied"));
    // The folder was only asked of the callback, which made nothing here.
    EXPECT_FALSE(QDir(path(QStringLiteral("srv/Backup/2026"))).exists());

    // A folder the server does not let this account list says so; what is typed is still taken.
    ServerFolderChooser refusing(QStringLiteral("gateway"), [](const QString&) { return 0; }, [](const QString&) {
        // Every listing request gets the same refused listing.
        SafeFile::FolderListing listing;
        listing.folder = QStringLiteral("/srv/private");
        listing.error = EACCES;
        return listing;
    });
    whenShown<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lbListing"))->text(),
                  QStringLiteral("/srv/private cannot be listed: Permission denied"));
        // A relative name is joined to the listed folder even though it could not be listed.
        dialog->findChild<QLineEdit*>(QStringLiteral("ebFolder"))->setText(QStringLiteral("out"));
        dialog->accept();
    });
    chosen = refusing.chooseFolder(QStringLiteral("/srv/private"), QString());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->folder, QStringLiteral("/srv/private/out"));

    // A folder stored for another system opens at the default one.
    whenShown<QDialog>([&](QDialog* dialog) {
        // The Windows path is passed over and the dialog opens at the fallback.
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("ebFolder"))->text(), path(QStringLiteral("srv/Backup")));
        dialog->reject();
    });
    chosen = server.chooseFolder(QStringLiteral("C:\\TelvaraData\\TelvaraLogs"), path(QStringLiteral("srv/Backup")));
    // Rejecting gives no choice.
    EXPECT_FALSE(chosen);
}

} // namespace
