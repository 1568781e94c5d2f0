/*
 * Exercises what the app hands to the desktop for a scanned item: revealing, opening and copying
 * its path, and the context menu that starts these actions. The reveal tests run a fake
 * FileManager1 service on a private bus and give its client connection to SystemDesktopServices,
 * while a URL handler catches file URLs that would otherwise launch a program. The menu tests use
 * a recording desktop and a temporary tree as the home folder, so a triggered action can be
 * compared as a string. The moc include at the end is needed because QObject classes are declared
 * in this source file.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include "app/features/shared/views/node_context_menu.h"
#include "app/services/system_desktop_services.h"
#include "engine/text/qv_strings.h"
#include "support/temp_tree.h"

#include "private_bus.h"

#include "recording_desktop.h"

namespace quorvane::app {
namespace {

using test::PrivateBus;

// The file manager's FileManager1 interface, recording what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Returns a copy made under the lock, because the test thread reads while ShowItems may be
    // running on the manager's thread.
    std::vector<std::pair<QStringList, QString>> shown() {
        const std::lock_guard lock(m_mutex);
        return m_shown;
    }

public slots:
    // The slot's name and parameter types make up the exported D-Bus method, a string list
    // followed by a string. Changing either would stop FileManager1 calls from finding it.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        const std::lock_guard lock(m_mutex);
        m_shown.emplace_back(uris, startupId);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<QStringList, QString>> m_shown;
};

// Stands in for the desktop's handler of file URLs, so nothing is launched.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler by slot name, so "openUrl" must stay the name of a slot that takes a
    // QUrl. There is one handler per scheme for the whole process, so a second recorder would take
    // over from the first.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    std::vector<QUrl> opened;

public slots:
    void openUrl(const QUrl& url) { opened.push_back(url); }
};

// The file manager answers on a thread of its own, as another process would.
struct FileManagerFixture {
    // Must stay the first member: the connections below are opened with its address, and members
    // are destroyed in reverse order, so the bus outlives them and the thread.
    PrivateBus bus;
    QThread thread;
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    // The thread's finished signal deletes it.
    FakeFileManager* manager = new FakeFileManager;
    // Qt looks connections up by name, so two different names are needed to get two separate
    // connections, one for the service and one for the caller.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-file-manager"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager-client"));

    FileManagerFixture() {
        manager->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, manager, &QObject::deleteLater);
        thread.start();
    }
    // Tears down in dependency order. The object is unregistered first, so that no new call is
    // routed to the manager while its thread ends. The wait is required because destroying a
    // QThread that still runs aborts the program.
    ~FileManagerFixture() {
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-client"));
        thread.quit();
        thread.wait();
    }
    // Registers the object and then claims the service name, so a caller that sees the name also
    // finds the object. The constructor does not do this, which lets a test leave the file manager
    // absent.
    bool publish() {
        bool registered = false;
        // The blocking call returns after the lambda has run, which keeps its reference to the
        // local flag valid. Calling publish() from the manager's own thread would deadlock.
        QMetaObject::invokeMethod(
            manager,
            [this, &registered] {
                registered = service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), manager,
                                                    QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
        return registered && service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
};

TEST(SystemDesktopServices, RevealAsksTheFileManagerForTheItemsURI) {
    FileManagerFixture f;
    ASSERT_TRUE(f.service.isConnected()) << "no private bus";
    ASSERT_TRUE(f.publish());
    quorvane::test::TempTree tree;
    // The space and the umlaut force percent-encoding: "mit Leer/ä.txt" has to arrive as
    // "mit%20Leer/%C3%A4.txt", C3 A4 being the UTF-8 bytes of "ä".
    const std::string file = tree.write("mit Leer/ä.txt", "x");
    UrlRecorder urls;
    SystemDesktopServices desktop(f.client);
    QSignalSpy revealed(&desktop, &SystemDesktopServices::revealed);

    desktop.reveal(file);
    // The wait runs the event loop and succeeds for a signal emitted during it, so reveal() has to
    // report its result after returning. The 20 seconds are an upper limit, not a delay.
    ASSERT_TRUE(revealed.wait(20000));
    EXPECT_TRUE(revealed.at(0).at(0).toBool());
    const auto shown = f.manager->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first,
              QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(shown[0].first[0].startsWith(QStringLiteral("file:///")) &&
                shown[0].first[0].contains(QStringLiteral("mit%20Leer/%C3%A4.txt")))
        << shown[0].first[0].toStdString();
    EXPECT_EQ(shown[0].second, QString());
    // The file manager answered, so the fallback of opening a folder must not have run as well.
    EXPECT_TRUE(urls.opened.empty());
}

// publish() is not called here, so the fixture's connection never claims the FileManager1 name and
// the result has to be false.
TEST(SystemDesktopServices, RevealOpensTheContainingFolderWhenNoFileManagerAnswers) {
    FileManagerFixture f;
    ASSERT_TRUE(f.service.isConnected()) << "no private bus";
    quorvane::test::TempTree tree;
    const std::string file = tree.write("sub/a.txt", "x");
    UrlRecorder urls;

    SystemDesktopServices onBus(f.client);
    QSignalSpy revealed(&onBus, &SystemDesktopServices::revealed);
    onBus.reveal(file);
    ASSERT_TRUE(revealed.wait(20000));
    EXPECT_FALSE(revealed.at(0).at(0).toBool());

    // Without any session bus the folder opens at once.
    SystemDesktopServices offBus(QDBusConnection(QStringLiteral("no-such-connection")));
    offBus.reveal(file);

    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(tree.path("sub")));
    // One entry comes from each service object, and both name the folder "sub", not the file. The
    // second must already be there without the event loop having run since offBus.reveal().
    EXPECT_EQ(urls.opened, (std::vector<QUrl>{folder, folder}));
}

TEST(SystemDesktopServices, OpenHandsTheFileURLToTheDesktopAndCopyWritesThePlainPath) {
    quorvane::test::TempTree tree;
    // An unescaped "#" would start a URL fragment, and toLocalFile() would then lose "#1.pdf". The
    // round trip below catches that.
    const std::string file = tree.write("brief #1.pdf", "x");
    UrlRecorder urls;
    SystemDesktopServices desktop(QDBusConnection(QStringLiteral("no-such-connection")));
    desktop.open(file);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], QUrl::fromLocalFile(QString::fromStdString(file)));
    EXPECT_EQ(urls.opened[0].toLocalFile().toStdString(), file);

    // Puts a different text on the clipboard first, so that a copyPath() that did nothing would
    // fail the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    desktop.copyPath(file);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), file);
}

using FakeDesktop = test::RecordingDesktop;

// Builds a node in which just the path hint and the kind vary. The menu tests share one id and
// parent, as they tell nodes apart by path.
ScanNode nodeAt(std::string hint, NodeKind kind) {
    ScanNode node;
    node.id = "n";
    node.parentID = "root";
    node.pathHint = std::move(hint);
    node.kind = kind;
    return node;
}

TEST(NodeContextMenu, FourItemsWithShortcutsActOnTheExpandedPath) {
    quorvane::test::TempTree home;
    const std::string file = home.write("Dokumente/a.txt", "x");
    FakeDesktop desktop;
    std::vector<std::string> quickLooks;
    QWidget parent;
    QMenu* menu = makeNodeContextMenu(
        nodeAt("~/Dokumente/a.txt", NodeKind::file), desktop,
        [&](const std::string& path) { quickLooks.push_back(path); }, &parent, home.root());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), &parent);
    const QList<QAction*> actions = menu->actions();
    // Four items plus the separator at index 3, which is why the copy action sits at index 4 here
    // and in the trigger loop below.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[3]->isSeparator());
    const std::vector<std::tuple<int, QString, QString, QKeySequence>> expected = {
        {0, QStringLiteral("Im Finder anzeigen"), QStringLiteral("folder"), QKeySequence()},
        {1, QStringLiteral("Schnellansicht"), QStringLiteral("eye"), QKeySequence(Qt::Key_Space)},
        {2, QStringLiteral("Öffnen"), QStringLiteral("arrow.up.forward.app"), QKeySequence()},
        {4, QStringLiteral("Pfad kopieren"), QStringLiteral("doc.on.doc"), QKeySequence(Qt::CTRL | Qt::Key_C)},
    };
    for (const auto& [index, title, symbol, shortcut] : expected) {
        EXPECT_EQ(actions[index]->text(), title);
        EXPECT_EQ(actions[index]->property("symbol").toString(), symbol);
        EXPECT_EQ(actions[index]->shortcut(), shortcut) << title.toStdString();
        EXPECT_FALSE(actions[index]->icon().isNull());
    }
    for (int index : {0, 1, 2, 4}) actions[index]->trigger();
    // The quick look goes to the callback and not to the desktop, so four triggered actions leave
    // three desktop calls.
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"reveal " + file, "open " + file, "copy " + file}));
    EXPECT_EQ(quickLooks, std::vector<std::string>{file});

    // A folder is opened as one; the home folder itself is an item.
    QMenu* folderMenu = makeNodeContextMenu(nodeAt("~", NodeKind::directory), desktop, {}, &parent, home.root());
    ASSERT_NE(folderMenu, nullptr);
    EXPECT_EQ(folderMenu->actions()[2]->text(), QStringLiteral("Ordner öffnen"));
    folderMenu->actions()[4]->trigger();
    EXPECT_EQ(desktop.calls.back(), "copy " + home.root());
}

TEST(NodeContextMenu, NoMenuWithoutALocalItem) {
    quorvane::test::TempTree home;
    const std::string file = home.write("a.txt", "x");
    FakeDesktop desktop;
    QWidget parent;
    // Each node fails for its own reason: the three capacity kinds although their path exists, a
    // relative path, a "~nobody" prefix that is not the given home, and a path with nothing behind
    // it.
    for (const ScanNode& node : {nodeAt(file, NodeKind::capacityFree), nodeAt(file, NodeKind::capacityPurgeable),
                                 nodeAt(file, NodeKind::capacityUnattributed), nodeAt("a.txt", NodeKind::file),
                                 nodeAt("~nobody/a.txt", NodeKind::file), nodeAt(home.path("gone"), NodeKind::file)}) {
        EXPECT_EQ(makeNodeContextMenu(node, desktop, {}, &parent, home.root()), nullptr) << node.pathHint;
        showNodeContextMenu(node, QPoint(10, 10), desktop, {}, &parent);
    }
    EXPECT_TRUE(parent.findChildren<QMenu*>().isEmpty());

    // The menu has to be visible once this call has returned. A blocking exec() would come back
    // only after the menu had closed.
    showNodeContextMenu(nodeAt(file, NodeKind::file), QPoint(10, 10), desktop, {}, &parent);
    const auto menus = parent.findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_TRUE(menus[0]->isVisible());
    menus[0]->close();
    EXPECT_TRUE(desktop.calls.empty());
}

TEST(NodeContextMenu, TheShippedTableNamesTheFileManager) {
    const auto table = QVStrings::StringTable::load(std::string(QV_QUORVANE_PROGRAM) + ".resources/Localizable.json");
    ASSERT_TRUE(table);
    // The scope has to be alive while the menu is built. Without a loaded table the same item
    // reads "Im Finder anzeigen", as the first menu test expects.
    QVStrings::TableScope scope(*table);
    quorvane::test::TempTree home;
    FakeDesktop desktop;
    QWidget parent;
    QMenu* menu = makeNodeContextMenu(nodeAt(home.root(), NodeKind::directory), desktop, {}, &parent, home.root());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Im Dateimanager anzeigen"));
}

} // namespace
} // namespace quorvane::app

#include "node_context_menu_test.moc"
