#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/services/desktop_thumbnailer.h"
#include "app/services/freedesktop_thumbnail_cache.h"
#include "app/services/media_thumbnail_provider.h"
#include "app_core_fixture.h"
#include "private_bus.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::waitUntil;

// How the stand-in service answers one file.
enum class StandInAnswer {
    entry,      // writes a valid cache entry, then Ready
    staleEntry, // writes an entry whose Thumb::MTime is older than the file, then Ready
    error,      // Error
    hold,       // nothing until finish() is called
};

// A desktop thumbnail service on the private bus: records each Queue call and answers per URI.
class StandInThumbnailer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.thumbnails.Thumbnailer1")

public:
    // The arguments of one Queue call as they came over the bus; uris and mimeTypes are parallel
    // lists.
    struct Call {
        QStringList uris;
        QStringList mimeTypes;
        QString flavor;
        QString scheduler;
    };

    // The cache folder is the one holding the size folders, so entries land in its subfolder
    // \"large\".
    StandInThumbnailer(QDBusConnection bus, std::string cacheFolder)
        : m_bus(std::move(bus)), m_cacheFolder(std::move(cacheFolder)) {}

    std::vector<Call> calls;
    // Asked once per URI when a batch is worked on, not when it is queued, so a test must set it
    // before the event loop runs that work.
    std::function<StandInAnswer(const QString& uri)> answerFor = [](const QString&) { return StandInAnswer::entry; };

    // Ends a held batch without a word about its files.
    void finish(uint handle) { signal(QStringLiteral("Finished"), {QVariant(handle)}); }

public slots:
    // Exported on the bus under this name, with a signature that follows from the parameter types:
    // two string lists, two strings and an unsigned number, answered by an unsigned number.
    // Changing a type here would stop the client's call from matching.
    uint Queue(const QStringList& uris, const QStringList& mimeTypes, const QString& flavor, const QString& scheduler,
               uint handleToUnqueue) {
        (void)handleToUnqueue;
        calls.push_back({uris, mimeTypes, flavor, scheduler});
        // Handles follow from the number of calls so far: the first batch gets 1 + 100 = 101, the
        // second 102. Tests rely on this when they finish a batch by its number.
        const uint handle = static_cast<uint>(calls.size()) + 100;
        // After the reply, as a real service does.
        QTimer::singleShot(0, this, [this, handle, uris] { work(handle, uris); });
        return handle;
    }

private:
    // Sorts the batch by answer, then sends at most one Ready and one Error for it, and Finished
    // last. The entries are written before Ready goes out, since a client may read the cache as
    // soon as it hears that signal.
    void work(uint handle, const QStringList& uris) {
        QStringList made;
        QStringList failed;
        // One held file keeps back Finished for the whole batch, while Ready and Error still go
        // out for the others.
        bool held = false;
        for (const QString& uri : uris) {
            const StandInAnswer answer = answerFor(uri);
            if (answer == StandInAnswer::hold) {
                held = true;
            } else if (answer == StandInAnswer::error) {
                failed.push_back(uri);
            } else {
                writeEntry(uri, answer == StandInAnswer::staleEntry);
                made.push_back(uri);
            }
        }
        if (!made.isEmpty()) signal(QStringLiteral("Ready"), {QVariant(handle), QVariant(made)});
        if (!failed.isEmpty()) {
            signal(QStringLiteral("Error"),
                   {QVariant(handle), QVariant(failed), QVariant(1), QVariant(QStringLiteral("unsupported"))});
        }
        if (!held) finish(handle);
    }

    // Writes the cache entry as a service would: a PNG named after the URI, carrying the URI and
    // the file's modification time as text keys. The file itself must exist, because its time is
    // read from disk.
    void writeEntry(const QString& uri, bool stale) {
        struct stat st {};
        ASSERT_EQ(::stat(QUrl(uri).toLocalFile().toStdString().c_str(), &st), 0) << uri.toStdString();
        // The size and colour are what the tests look for in the picture the provider returns.
        QImage entry(256, 144, QImage::Format_ARGB32);
        entry.fill(Qt::darkCyan);
        entry.setText(QStringLiteral("Thumb::URI"), uri);
        // A stale entry claims a time 60 seconds before the file's own, as if the file had changed
        // after its thumbnail was made.
        entry.setText(QStringLiteral("Thumb::MTime"), QString::number(st.st_mtime - (stale ? 60 : 0)));
        const std::string folder = m_cacheFolder + "/large";
        ::mkdir(folder.c_str(), 0700);
        // The image is saved under its final name directly; readers are told of it only after this
        // returns.
        ASSERT_TRUE(entry.save(
            QString::fromStdString(folder + "/" + freedesktop_thumbnails::entryName(uri.toStdString())), "PNG"));
    }

    // Sent with the path and interface constants of the client, so both sides agree on where the
    // signal comes from.
    void signal(const QString& name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(DesktopThumbnailer::kPath),
                                                          QString::fromLatin1(DesktopThumbnailer::kInterface), name);
        message.setArguments(arguments);
        m_bus.send(message);
    }

    QDBusConnection m_bus;
    std::string m_cacheFolder;
};

// A private bus with a client connection, the stand-in service published on demand, and the
// shared thumbnail cache in a temporary folder.
class DesktopThumbnails : public ::testing::Test {
protected:
    // The cache variable is set before any provider exists. The folder cache/thumbnails is made
    // here because writeEntry creates just the last level, \"large\", below it.
    DesktopThumbnails() {
        tree.mkdir("scope");
        tree.mkdir("cache/thumbnails");
        const char* saved = std::getenv("XDG_CACHE_HOME");
        if (saved) m_savedCacheHome = saved;
        ::setenv("XDG_CACHE_HOME", tree.path("cache").c_str(), 1);
    }
    ~DesktopThumbnails() override {
        if (m_service) {
            m_service->unregisterObject(QString::fromLatin1(DesktopThumbnailer::kPath));
            QDBusConnection::disconnectFromBus(QStringLiteral("thumbnail-service"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("thumbnail-client"));
        if (m_savedCacheHome) {
            ::setenv("XDG_CACHE_HOME", m_savedCacheHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    // The skips stand here and not in the constructor, because a skip in SetUp also keeps the test
    // body from running.
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
        client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("thumbnail-client"));
        if (!client.isConnected()) GTEST_SKIP() << "cannot connect to the private bus";
    }

    // Puts the stand-in service on the bus.
    StandInThumbnailer& publish() {
        // A connection name of its own gives the service a separate link to the bus; reusing the
        // client's name would return the client's connection.
        m_service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("thumbnail-service"));
        standIn = std::make_unique<StandInThumbnailer>(*m_service, tree.path("cache/thumbnails"));
        // The object is registered before the service name, so whoever finds the name on the bus
        // also finds an object to call.
        EXPECT_TRUE(m_service->registerObject(QString::fromLatin1(DesktopThumbnailer::kPath), standIn.get(),
                                              QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_service->registerService(QString::fromLatin1(DesktopThumbnailer::kService)));
        return *standIn;
    }

    // A provider over the scope that asks the desktop service on the private bus.
    std::unique_ptr<MediaThumbnailProvider> provider() {
        auto made = std::make_unique<MediaThumbnailProvider>();
        made->setScope(tree.path("scope"));
        // Kept in the fixture as well, so tests can ask the client behind the provider how many
        // batches it sent.
        thumbnailer = std::make_shared<DesktopThumbnailer>(client);
        made->setDesktopThumbnailer(thumbnailer);
        return made;
    }

    std::string path(const std::string& name) const { return tree.path("scope/" + name); }
    // Builds the URI with the app's own function, so it matches byte for byte what the provider
    // sends and what the entry's name is derived from.
    QString uri(const std::string& name) const {
        return QString::fromStdString(freedesktop_thumbnails::glibFileURI(path(name)));
    }
    // A file whose bytes say MP4 video.
    void writeVideo(const std::string& name) {
        // The length 24 is given because the literal contains zero bytes, at which a plain string
        // would end. It is also the size in the first four bytes, 0x18. The literal is split after
        // \\x18 because the following \"f\" is a hexadecimal digit and would be read as part of
        // the escape.
        tree.write("scope/" + name, std::string("\0\0\0\x18"
                                                "ftypmp42\0\0\0\0mp42isom",
                                                24) +
                                        std::string(2048, 'v'));
    }

    // Asks and waits for the answer.
    std::optional<QImage> answerOf(MediaThumbnailProvider& thumbnails, const std::string& name) {
        // The outer optional says whether the callback has run, the inner one whether it brought a
        // picture, so \"no thumbnail\" can be told from \"no answer yet\".
        std::optional<std::optional<QImage>> answer;
        thumbnails.thumbnail(path(name), [&](std::optional<QImage> image) { answer = std::move(image); });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); })) << name;
        // A timeout also returns no picture, but the expectation above has then already failed the
        // test.
        return answer ? *answer : std::nullopt;
    }

    ::quorvane::test::TempTree tree;
    test::PrivateBus bus;
    // A placeholder that is not connected, since QDBusConnection has no default constructor; SetUp
    // replaces it.
    QDBusConnection client{QStringLiteral("unset")};
    std::unique_ptr<StandInThumbnailer> standIn;
    std::shared_ptr<DesktopThumbnailer> thumbnailer;

private:
    // Empty unless publish() ran, which tells the destructor whether there is a service to take
    // down.
    std::optional<QDBusConnection> m_service;
    std::optional<std::string> m_savedCacheHome;
};

TEST_F(DesktopThumbnails, TheServiceMakesTheEntryAndTheTileShowsIt) {
    StandInThumbnailer& service = publish();
    writeVideo("Urlaub 2025.mp4");
    tree.write("scope/Steuer.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");
    auto thumbnails = provider();
    // Created before the first request, so no arrival can be missed.
    QSignalSpy arrived(thumbnails.get(), &ThumbnailSource::thumbnailArrived);

    // The tile's question is answered at once; the pictures come later.
    EXPECT_FALSE(thumbnails->thumbnail(path("Urlaub 2025.mp4")));
    EXPECT_FALSE(thumbnails->thumbnail(path("Steuer.pdf")));
    ASSERT_TRUE(waitUntil([&] { return arrived.count() == 2; }));
    for (const char* name : {"Urlaub 2025.mp4", "Steuer.pdf"}) {
        const auto image = thumbnails->thumbnail(path(name));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size(), QSize(256, 144));
        EXPECT_EQ(image->pixelColor(128, 72), QColor(Qt::darkCyan));
    }

    // Each file sent once, under its own URI, with the type its bytes show.
    std::map<QString, QString> sent;
    for (const auto& call : service.calls) {
        ASSERT_EQ(call.uris.size(), call.mimeTypes.size());
        // The two files may travel in one call or in two, so the calls are merged into one map.
        // emplace reports false for a URI already present, which is how a file sent twice would
        // show.
        for (int i = 0; i < call.uris.size(); ++i) EXPECT_TRUE(sent.emplace(call.uris[i], call.mimeTypes[i]).second);
        EXPECT_EQ(call.flavor, QStringLiteral("large"));
    }
    const std::map<QString, QString> expected{{uri("Urlaub 2025.mp4"), QStringLiteral("video/mp4")},
                                              {uri("Steuer.pdf"), QStringLiteral("application/pdf")}};
    EXPECT_EQ(sent, expected);
    // Written out literally because the other comparisons use the same URI function on both sides;
    // the space must appear as %20.
    EXPECT_TRUE(uri("Urlaub 2025.mp4").endsWith(QStringLiteral("/scope/Urlaub%202025.mp4")));
    // Both files were answered, so none is still counted as being with the service.
    EXPECT_EQ(thumbnails->atDesktopCount(), 0u);
}

TEST_F(DesktopThumbnails, AFileTheServiceFailsOrAStaleEntryIsNotShownNorAskedAgain) {
    StandInThumbnailer& service = publish();
    writeVideo("kaputt.mp4");
    writeVideo("alt.mp4");
    // One file gets an Error signal; the other gets Ready with an outdated entry, so it is turned
    // down only when the entry is read.
    service.answerFor = [this](const QString& asked) {
        return asked == uri("kaputt.mp4") ? StandInAnswer::error : StandInAnswer::staleEntry;
    };
    auto thumbnails = provider();

    for (const char* name : {"kaputt.mp4", "alt.mp4"}) {
        EXPECT_FALSE(answerOf(*thumbnails, name)) << name;
        EXPECT_TRUE(thumbnails->hasFailed(path(name))) << name;
        EXPECT_FALSE(thumbnails->cached(path(name))) << name;
    }
    // Both files are marked as failed by now, so asking again must be answered without another
    // Queue call.
    const std::size_t calls = service.calls.size();
    EXPECT_FALSE(answerOf(*thumbnails, "kaputt.mp4"));
    EXPECT_FALSE(answerOf(*thumbnails, "alt.mp4"));
    // Lets pending events run, so that a call already on its way has a chance to be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.calls.size(), calls);
}

TEST_F(DesktopThumbnails, WithoutTheServiceThereIsNoThumbnailAndNothingWaits) {
    writeVideo("a.mp4");
    writeVideo("b.mp4");
    auto thumbnails = provider();
    // A question without a callback, followed by one with a callback for the same file. Together
    // they account for a single batch, as the count further down shows.
    EXPECT_FALSE(thumbnails->thumbnail(path("a.mp4")));
    EXPECT_FALSE(answerOf(*thumbnails, "a.mp4"));
    EXPECT_TRUE(thumbnails->hasFailed(path("a.mp4")));
    // Learned from the failed call: nobody owns the service name on this bus.
    EXPECT_TRUE(thumbnailer->serviceAbsent());
    // Known to be missing: the next file is not sent at all.
    EXPECT_FALSE(answerOf(*thumbnails, "b.mp4"));
    EXPECT_EQ(thumbnailer->batchesSent(), 1u);

    // Pictures are still decoded here.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // A PNG needs no service, so the count of sent batches stays at one although the service is
    // known to be absent.
    ASSERT_TRUE(picture.save(QString::fromStdString(path("Foto.png")), "PNG"));
    const auto image = answerOf(*thumbnails, "Foto.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(64, 48));
    EXPECT_EQ(thumbnailer->batchesSent(), 1u);
}

TEST_F(DesktopThumbnails, WithoutABusNothingIsSent) {
    writeVideo("a.mp4");
    auto thumbnails = std::make_unique<MediaThumbnailProvider>();
    thumbnails->setScope(tree.path("scope"));
    // The address names a socket path that does not exist, so the connection is made in name only
    // and stays unconnected.
    auto unconnected = std::make_shared<DesktopThumbnailer>(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString(tree.path("no-bus")), QStringLiteral("thumbnail-nobus")));
    thumbnails->setDesktopThumbnailer(unconnected);
    EXPECT_FALSE(answerOf(*thumbnails, "a.mp4"));
    EXPECT_EQ(unconnected->batchesSent(), 0u);
    QDBusConnection::disconnectFromBus(QStringLiteral("thumbnail-nobus"));

    // An environment that names no session bus: the default client starts none and sends nothing.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The old values are copied before the environment changes, as the pointers from getenv may
    // not survive that.
    const std::optional<std::string> savedAddress = address ? std::optional<std::string>(address) : std::nullopt;
    const std::optional<std::string> savedRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", tree.path("scope").c_str(), 1);
    DesktopThumbnailer session;
    // The client refuses the request at once, so the caller need not wait for a signal.
    EXPECT_FALSE(session.request(uri("a.mp4"), QStringLiteral("video/mp4")));
    EXPECT_EQ(session.batchesSent(), 0u);
    // Needs no other branch: if there was no address before, the variable is already unset.
    if (savedAddress) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress->c_str(), 1);
    if (savedRuntime) {
        ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST_F(DesktopThumbnails, RequestsGoInBoundedBatchesNewestFirst) {
    StandInThumbnailer& service = publish();
    // With every file held, no batch ends by itself, so the limits on waiting files and on open
    // batches can be observed at rest.
    service.answerFor = [](const QString&) { return StandInAnswer::hold; };
    DesktopThumbnailer queue(client);
    QSignalSpy dropped(&queue, &DesktopThumbnailer::requestDropped);
    QSignalSpy failed(&queue, &DesktopThumbnailer::thumbnailFailed);
    // 44 more than may wait, so exactly the requests 0 to 43 must be dropped.
    const std::size_t total = DesktopThumbnailer::kMaxWaiting + 44;
    const auto name = [](std::size_t i) { return QStringLiteral("file:///Filme/%1.mp4").arg(i); };
    // The drop count below holds only if no batch leaves the queue during this loop; a batch sent
    // early would make room and fewer requests would be dropped.
    for (std::size_t i = 0; i < total; ++i) ASSERT_TRUE(queue.request(name(i), QStringLiteral("video/mp4")));
    // Asked twice, sent once.
    EXPECT_TRUE(queue.request(name(total - 1), QStringLiteral("video/mp4")));

    // The oldest beyond the bound are dropped, not failed.
    ASSERT_EQ(static_cast<std::size_t>(dropped.count()), total - DesktopThumbnailer::kMaxWaiting);
    EXPECT_EQ(dropped.front().front().toString(), name(0));
    EXPECT_EQ(dropped.back().front().toString(), name(43));

    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == DesktopThumbnailer::kMaxBatchesSent; }));
    for (const auto& call : service.calls)
        EXPECT_EQ(static_cast<std::size_t>(call.uris.size()), DesktopThumbnailer::kBatchSize);
    // The last file asked for leads the first batch.
    EXPECT_EQ(service.calls.front().uris.front(), name(total - 1));
    // No third batch while two are out.
    QTest::qWait(200);
    EXPECT_EQ(service.calls.size(), DesktopThumbnailer::kMaxBatchesSent);

    // A batch the service finishes without a word: its files failed, and the next batch goes.
    service.finish(101);
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == DesktopThumbnailer::kMaxBatchesSent + 1; }));
    // Just the finished batch has failed; the files of the other open batch are still undecided.
    ASSERT_EQ(static_cast<std::size_t>(failed.count()), DesktopThumbnailer::kBatchSize);
    for (const auto& signal : failed) EXPECT_TRUE(service.calls.front().uris.contains(signal.front().toString()));
}

// A one-page PDF of 200 × 100 points filled with one colour, its cross-reference table counted.
std::string tinyPdf() {
    // Sets a fill colour and paints a rectangle over the whole page. The closing line break
    // belongs to the content, so it is included in the /Length computed below.
    const std::string content = "0.1 0.4 0.8 rg 0 0 200 100 re f\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte position where \"1 0 obj\" and
        // its successors begin. The header is 9 bytes long, so the first offset is 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list: 4 objects give 5 entries.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // Offsets are padded to ten digits, so 9 becomes 0000000009. With the rest of the line
        // this makes the 20 bytes that the format fixes for each entry.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The desktop's own thumbnail service, where one is installed, started by the private bus in a
// home of the test's own: what it writes into the shared cache reaches the provider.
TEST_F(DesktopThumbnails, TheInstalledServiceMakesAPdfsPreviewThatTheProviderShows) {
    std::string daemon;
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd", "/usr/lib/aarch64-linux-gnu/tumbler-1/tumblerd",
          "/usr/lib/tumbler-1/tumblerd", "/usr/libexec/tumbler-1/tumblerd"}) {
        // The first candidate that may be executed is taken; with none the test is skipped.
        if (::access(candidate, X_OK) == 0) {
            daemon = candidate;
            break;
        }
    }
    if (daemon.empty()) GTEST_SKIP() << "no desktop thumbnail service (tumblerd) is installed";
    tree.mkdir("home");
    tree.mkdir("config");
    // Registered before the first request, so the bus can start the daemon when the service name
    // is called. The command goes through env to give it the test's folders, and the cache folder
    // must be the one the provider reads.
    ASSERT_TRUE(bus.addService(DesktopThumbnailer::kService,
                               {"/usr/bin/env", "HOME=" + tree.path("home"), "XDG_CACHE_HOME=" + tree.path("cache"),
                                "XDG_CONFIG_HOME=" + tree.path("config"),
                                "DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(), daemon}));
    tree.write("scope/Rechnung.pdf", tinyPdf());
    auto thumbnails = provider();

    // Asked directly and not through answerOf, whose wait has no longer limit to offer.
    std::optional<std::optional<QImage>> answer;
    thumbnails->thumbnail(path("Rechnung.pdf"), [&](std::optional<QImage> image) { answer = std::move(image); });
    // The service starts, loads its plugins and renders: far more than a usual wait on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(*answer) << "the service's entry was not taken";
    const QImage& image = **answer;
    // The page is twice as wide as high and blue all over.
    EXPECT_LE(image.width(), 256);
    // The 200 × 100 page gives a ratio of 2; the tolerance leaves room for rounding to whole
    // pixels.
    EXPECT_NEAR(double(image.width()) / image.height(), 2.0, 0.1);
    // The fill colour 0.1 0.4 0.8 comes to about 26 red and 204 blue out of 255, well clear of
    // both limits even after scaling.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.blue(), 150);
    EXPECT_LT(centre.red(), 60);
    EXPECT_TRUE(thumbnails->cached(path("Rechnung.pdf")));
    EXPECT_FALSE(thumbnails->hasFailed(path("Rechnung.pdf")));
}

} // namespace
} // namespace quorvane::app

#include "desktop_thumbnailer_test.moc"
