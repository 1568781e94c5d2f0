/*
 * Runs thumbnail generation against real files in a temporary tree, together with the shared
 * thumbnail cache and the helpers for entry names, times, MIME types and the cache folder. Small
 * helpers write pictures, raw bytes and a forged PNG header; the base fixture opens a scope folder
 * and generates from files below it, with a cache folder beside it. A derived fixture adds
 * handwritten cache entries, and the colour of the result tells which source was used. A source
 * file has to be written before its entry, because an entry counts only while its recorded time
 * matches the file's.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>

#include "app/services/freedesktop_thumbnail_cache.h"
#include "app/services/thumbnail_generation.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

namespace fdo = freedesktop_thumbnails;

// The peak resident size of this process so far, in KiB.
long thumbPeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is a high-water mark in KiB that never falls, so the difference of two
    // readings is the growth of the peak between them, even if the memory was freed again.
    return usage.ru_maxrss;
}

// Computes the CRC that PNG puts behind each chunk, bit by bit with the low bit first: the
// register starts as all ones and is complemented at the end. Without a matching checksum a
// decoder could reject the forged header as damaged before it ever looked at the dimensions.
std::uint32_t thumbCrc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        // The cast keeps a byte of 0x80 or above from being sign-extended, which would flip the
        // upper 24 bits of the register as well.
        crc ^= static_cast<unsigned char>(ch);
        // 0u - (crc & 1u) is 0 for a clear low bit and 0xFFFFFFFF for a set one, so the polynomial
        // is mixed in only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the most significant byte first, the order PNG uses for its integers: 100000 is
// 0x000186A0 and becomes 00 01 86 A0.
void thumbAppendBigEndian(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

// A PNG signature and a header chunk announcing `width` × `height`, then a few bytes of nothing.
QByteArray thumbAnnouncingPng(std::uint32_t width, std::uint32_t height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The chunk is built apart from the file because the checksum covers its type and data, but
    // not the length written in front of it.
    QByteArray chunk("IHDR");
    thumbAppendBigEndian(chunk, width);
    thumbAppendBigEndian(chunk, height);
    // The length of 5 is given because the literal contains NUL bytes, at which a plain C string
    // would end.
    chunk.append(QByteArray("\x08\x06\x00\x00\x00", 5));
    // The length counts the data alone, without the type: 4 bytes of width, 4 of height and the 5
    // above make 13.
    thumbAppendBigEndian(png, 13);
    png.append(chunk);
    thumbAppendBigEndian(png, thumbCrc32(chunk));
    png.append(QByteArray(64, '\0'));
    return png;
}

// A failed ASSERT returns from this helper only; the calling test records the failure and runs on.
// The bytes are on disk when the function returns, since the QFile closes at the end of the scope.
void thumbWriteBytes(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The format is passed explicitly, so the extension in `path` has no say in what is written; that
// is how a BMP can end up under a .gif name.
void thumbSaveImage(const std::string& path, int width, int height, QColor color, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path), format)) << path;
}

// Whether anything opened or read a file while it was watched.
class ThumbOpenWatch {
public:
    // The watch sits on the file itself, not on its name, so an open through a symbolic link is
    // seen too. Non-blocking mode is essential: with no event queued, read() would otherwise wait
    // forever in a test that passes.
    explicit ThumbOpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS), 0) << path;
    }
    ~ThumbOpenWatch() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    ThumbOpenWatch(const ThumbOpenWatch&) = delete;
    ThumbOpenWatch& operator=(const ThumbOpenWatch&) = delete;
    bool sawOpenOrRead() const {
        alignas(inotify_event) char buffer[4096];
        // No event makes the non-blocking read fail with -1, which counts as "not seen". Reading
        // takes the events out of the queue, so a second call reports only what happened since.
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

class ThumbnailGeneration : public ::testing::Test {
protected:
    // The folders have to exist before the scope is opened on one of them. A failed open leaves
    // `scope` null, which is why tests assert it before generate() dereferences it.
    ThumbnailGeneration() {
        tree.mkdir("scope");
        tree.mkdir("cache");
        scope = ThumbnailScope::open(tree.path("scope"));
    }

    // Without a cache argument the tree's own cache folder is used, so that entries in the user's
    // real cache can't influence a result.
    std::optional<QImage> generate(const std::string& relative, const std::string& cache = "") {
        return generateThumbnail(*scope, tree.path("scope/" + relative), cache.empty() ? tree.path("cache") : cache);
    }

    ::quorvane::test::TempTree tree;
    // Declared after the tree and therefore destroyed before it, so the fixture lets go of the
    // scope while the folders are still there.
    std::shared_ptr<const ThumbnailScope> scope;
};

TEST_F(ThumbnailGeneration, DecodesAllowedPicturesScaledAndRefusesHostileFiles) {
    ASSERT_TRUE(scope);
    thumbSaveImage(tree.path("scope/wide.png"), 2000, 1000, Qt::red, "PNG");
    thumbSaveImage(tree.path("scope/photo.jpg"), 4000, 3000, Qt::blue, "JPEG");
    thumbSaveImage(tree.path("scope/small.gif"), 40, 30, Qt::green, "BMP"); // content decides, not the name
    {
        QImage noise(300, 200, QImage::Format_RGB32);
        // A varied pattern compresses worse than a single colour, which leaves enough pixel data
        // in the file for a cut at half its size to lose part of the picture.
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
        }
        ASSERT_TRUE(noise.save(QString::fromStdString(tree.path("scope/whole.png")), "PNG"));
        QFile whole(QString::fromStdString(tree.path("scope/whole.png")));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // The intact whole.png is a case of its own below; since it decodes, the refusal of this
        // copy can only come from the missing half.
        thumbWriteBytes(tree.path("scope/truncated.png"), whole.readAll().left(whole.size() / 2));
    }
    thumbWriteBytes(tree.path("scope/announced.png"), thumbAnnouncingPng(100000, 100000));
    {
        // 400 megapixels that compress to a few hundred kilobytes.
        QImage bomb(20000, 20000, QImage::Format_Mono);
        // At one bit per pixel the picture takes 2,500 bytes a row and 50 MB in all while it is
        // built; decoded to 32 bits it would need 1.6 GB.
        bomb.fill(0);
        ASSERT_TRUE(bomb.save(QString::fromStdString(tree.path("scope/bomb.png")), "PNG"));
    }
    tree.write("scope/drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\">"
                                    "<rect width=\"400\" height=\"400\" fill=\"red\"/></svg>");
    tree.fifo("scope/a.jpg");
    tree.write("scope/clip.mp4", std::string(4096, 'v'));

    struct Case {
        const char* name;
        std::optional<QSize> size;
    };
    // The longer side is brought down to 512 with the proportions kept: 4000 × 3000 becomes 512 ×
    // 384. Pictures that already fit keep their size, so 40 × 30 is not enlarged. The other files
    // yield nothing, whether they are cut short, too large, an SVG under a .png name, a FIFO, no
    // picture or not there.
    const Case cases[] = {
        {"wide.png", QSize(512, 256)},  {"photo.jpg", QSize(512, 384)},  {"small.gif", QSize(40, 30)},
        {"whole.png", QSize(300, 200)}, {"truncated.png", std::nullopt}, {"announced.png", std::nullopt},
        {"bomb.png", std::nullopt},     {"drawing.png", std::nullopt},   {"a.jpg", std::nullopt},
        {"clip.mp4", std::nullopt},     {"missing.png", std::nullopt},
    };
    for (const Case& c : cases) {
        // Taken after all files are written, so the memory used for building them is already in
        // the peak. The limit of 100 MiB leaves room for photo.jpg, whose 4000 × 3000 pixels take
        // about 46 MiB at 32 bits, but not for the 40 GB that announced.png would ask for.
        const long peakBefore = thumbPeakKiB();
        const auto started = std::chrono::steady_clock::now();
        const auto image = generate(c.name);
        // A FIFO is never waited on; the bound only catches a blocking open.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
        // Nothing announced is allocated before it is checked.
        EXPECT_LT(thumbPeakKiB() - peakBefore, 100 * 1024) << c.name;
        // An ASSERT, because the size check below dereferences the image.
        ASSERT_EQ(image.has_value(), c.size.has_value()) << c.name;
        if (c.size) {
            EXPECT_EQ(image->size(), *c.size) << c.name;
        }
    }
}

TEST_F(ThumbnailGeneration, ReachesOnlyFilesBelowTheScopeWithoutFollowingLinks) {
    ASSERT_TRUE(scope);
    tree.mkdir("scope/photos");
    tree.mkdir("outside");
    thumbSaveImage(tree.path("scope/photos/inside.png"), 64, 64, Qt::red, "PNG");
    thumbSaveImage(tree.path("outside/secret.png"), 64, 64, Qt::blue, "PNG");
    tree.symlink("scope/linked", "../outside");
    tree.symlink("scope/final.png", "../outside/secret.png");
    // Starts as a real folder with a real picture, so that the same path works once and must fail
    // after the swap.
    tree.mkdir("scope/swapped");
    thumbSaveImage(tree.path("scope/swapped/secret.png"), 64, 64, Qt::green, "PNG");

    EXPECT_TRUE(generate("photos/inside.png"));
    const std::string swappedPath = tree.path("scope/swapped/secret.png");
    ASSERT_TRUE(generate("swapped/secret.png"));
    // The folder is replaced by a link out of the scope after the scan saw it.
    ::quorvane::test::removeTree(tree.path("scope/swapped"));
    tree.symlink("scope/swapped", "../outside");

    // Created only after secret.png has been written and saved, since the test's own opens would
    // be reported as well. It stays in place through all the refusals below and is read once at
    // the end.
    ThumbOpenWatch watch(tree.path("outside/secret.png"));
    // Both ways of reaching a file: openat2, and the walk of kernels without it.
    for (const ThumbnailResolve resolve : {ThumbnailResolve::beneath, ThumbnailResolve::walk}) {
        // The counterpart to the refusals: a resolver that turned everything away would otherwise
        // pass.
        EXPECT_TRUE(openInsideThumbnailScope(*scope, tree.path("scope/photos/inside.png"), resolve));
        // A link as a folder on the way, a link as the last component, the swapped folder, a plain
        // path outside, a way out through "..", and the scope folder itself, which is no file.
        for (const char* refused : {"scope/linked/secret.png", "scope/final.png", "scope/swapped/secret.png",
                                    "outside/secret.png", "scope/../outside/secret.png", "scope"}) {
            EXPECT_FALSE(openInsideThumbnailScope(*scope, tree.path(refused), resolve)) << refused;
        }
    }
    EXPECT_FALSE(generate("linked/secret.png"));
    EXPECT_FALSE(generate("final.png"));
    EXPECT_FALSE(generateThumbnail(*scope, swappedPath, tree.path("cache")));
    EXPECT_FALSE(generateThumbnail(*scope, tree.path("outside/secret.png"), tree.path("cache")));
    EXPECT_FALSE(generateThumbnail(*scope, tree.path("scope/../outside/secret.png"), tree.path("cache")));
    EXPECT_FALSE(generateThumbnail(*scope, tree.path("scope"), tree.path("cache")));
    // An empty result alone would not show whether the file had been opened first and rejected
    // afterwards; the watch does.
    EXPECT_FALSE(watch.sawOpenOrRead());
}

// An entry is found by a hash of the URI, so one byte escaped differently leads to another file
// name and the entry is missed. The cases cover a space (%20), "#" (%23), "%" itself (%25) and
// UTF-8, where each byte is escaped on its own with upper-case digits. The slashes stay as they
// are.
TEST(FreedesktopThumbnailNames, EscapeLikeGLibAndHashTheURI) {
    struct Case {
        const char* path;
        const char* uri;
        const char* entry;
    };
    const Case cases[] = {
        {"/home/anna/Fotos/Ferien am Meer.jpg", "file:///home/anna/Fotos/Ferien%20am%20Meer.jpg",
         "0cf5d6e784ad34d67f522c3078865276.png"},
        {"/home/anna/Fotos/Bild #3.jpg", "file:///home/anna/Fotos/Bild%20%233.jpg",
         "36eaaf59d836def47692f8a93975bc8c.png"},
        {"/home/anna/Fotos/100% scharf.jpg", "file:///home/anna/Fotos/100%25%20scharf.jpg",
         "0028cab8c6dfaaaf3fb4e61edcf56e6c.png"},
        {"/home/anna/Fotos/K\xC3\xA4se.jpg", "file:///home/anna/Fotos/K%C3%A4se.jpg",
         "0c0a2fbad41cdfd1e90f754694f024a5.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fdo::glibFileURI(c.path), c.uri);
        // More than one spelling of the URI can be returned; the GLib one has to come first.
        EXPECT_EQ(fdo::fileURIs(c.path).front(), c.uri);
        EXPECT_EQ(fdo::entryName(c.uri), c.entry);
    }
}

// Adds entries written the way another desktop program would leave them. Each test gives the file
// and its entries different colours, so the middle pixel of the result names its source.
class SharedThumbnailCache : public ThumbnailGeneration {
protected:
    // An entry for the file at `relative` in the size folder, `mtime` as its Thumb::MTime.
    void writeEntry(const std::string& relative, const char* sizeFolder, long long mtime, QColor color,
                    std::optional<long long> size = std::nullopt, int side = 256) {
        // The same URI goes into the text and, hashed, into the file name. Writing again for the
        // same file and size folder therefore replaces the earlier entry, which the tests use to
        // make a valid entry stale or too large.
        const std::string path = tree.path("scope/" + relative);
        const std::string uri = fdo::glibFileURI(path);
        QImage entry(side, side, QImage::Format_ARGB32);
        entry.fill(color);
        entry.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(uri));
        entry.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        // Left out unless a size is given, so both kinds of entry are covered: those that state
        // the file's size and those that don't.
        if (size) entry.setText(QStringLiteral("Thumb::Size"), QString::number(*size));
        tree.mkdir(std::string("cache/") + sizeFolder);
        ASSERT_TRUE(entry.save(
            QString::fromStdString(tree.path(std::string("cache/") + sizeFolder + "/" + fdo::entryName(uri))), "PNG"));
    }

    // Whole seconds only. If stat() fails, the zeroed struct yields 0 and the expectation reports
    // the failure.
    long long mtimeOf(const std::string& relative) {
        struct stat st {};
        EXPECT_EQ(::stat(tree.path("scope/" + relative).c_str(), &st), 0);
        return static_cast<long long>(st.st_mtime);
    }

    // Files and entries are stored as PNG, which loses nothing, so the colours can be compared
    // exactly.
    static QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }
};

// Walks down the order of sources: first x-large wins over large, then large is used once the
// bigger ones don't qualify, and at last the file itself. The space in the name makes the lookup
// depend on the escaping as well.
TEST_F(SharedThumbnailCache, UsesAValidEntryElseDecodesTheFile) {
    thumbSaveImage(tree.path("scope/pic one.png"), 800, 600, Qt::red, "PNG");
    const long long mtime = mtimeOf("pic one.png");
    writeEntry("pic one.png", "large", mtime, Qt::yellow);
    writeEntry("pic one.png", "x-large", mtime, Qt::green);
    auto image = generate("pic one.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(256, 256)); // the entry itself, not the file scaled
    EXPECT_EQ(centre(*image), QColor(Qt::green));

    // A stale entry, one for another size or one too large is passed over: then "large", then the file.
    writeEntry("pic one.png", "x-large", mtime + 1, Qt::green);
    writeEntry("pic one.png", "xx-large", mtime, Qt::cyan, 12345);
    image = generate("pic one.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(centre(*image), QColor(Qt::yellow));
    // Replaces the last usable entry with one 1100 pixels wide, so nothing in the cache qualifies
    // any more and the 800 × 600 file is scaled to 512 × 384.
    writeEntry("pic one.png", "large", mtime, Qt::yellow, std::nullopt, 1100);
    image = generate("pic one.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(512, 384));
    EXPECT_EQ(centre(*image), QColor(Qt::red));
}

TEST_F(SharedThumbnailCache, AVideoShowsOnlyItsCachedEntry) {
    tree.write("scope/clip.mp4", std::string(4096, 'v'));
    tree.write("scope/other.mp4", std::string(4096, 'v'));
    const std::string before = tree.path("cache");
    // The stated size of 4096 matches the bytes written above. The content is no real video, so
    // the magenta can come only from this entry, while other.mp4 has none and yields nothing.
    writeEntry("clip.mp4", "normal", mtimeOf("clip.mp4"), Qt::magenta, 4096, 128);
    const auto image = generate("clip.mp4");
    ASSERT_TRUE(image);
    EXPECT_EQ(centre(*image), QColor(Qt::magenta));
    EXPECT_FALSE(generate("other.mp4"));
}

TEST_F(SharedThumbnailCache, OnlyVideoAudioAndDocumentsAreDescribedForTheDesktopByTheirBytes) {
    // The length of 24 keeps the NUL bytes: 4 + 8 + 4 + 8, the value that the leading 0x18 states.
    // The literal is split after \x18 because the "f" of "ftyp" is a hex digit and would be read
    // as part of the escape.
    const std::string mp4 = std::string("\0\0\0\x18"
                                        "ftypmp42\0\0\0\0mp42isom",
                                        24) +
                            std::string(512, 'v');
    tree.write("scope/Urlaub.mp4", mp4);
    tree.write("scope/Lied.mp3", std::string("ID3\x03\0\0\0\0\0\x0a", 10) + std::string(512, '\0'));
    tree.write("scope/Steuer.pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n");
    tree.write("scope/Notizen.md", "# Einkauf\n\n- Brot\n");
    tree.write("scope/Film.mp4", "#!/bin/sh\necho nein\n");
    tree.write("scope/leer.mp4", "");
    thumbSaveImage(tree.path("scope/Bild.mp4"), 40, 30, Qt::red, "PNG");
    tree.write("scope/Archiv.zip", std::string("PK\x03\x04", 4) + std::string(64, '\0'));
    tree.mkdir("outside");
    tree.write("outside/Film.mp4", mp4);
    // The target is a valid MP4 with the same bytes as Urlaub.mp4, so only the link can be the
    // reason for its refusal.
    ASSERT_EQ(::symlink(tree.path("outside/Film.mp4").c_str(), tree.path("scope/Verweis.mp4").c_str()), 0);
    tree.write("scope/Alt.mp4", mp4);
    // Alt.mp4 has the same bytes as Urlaub.mp4 too; the entry alone decides that it gets an image
    // and no request.
    writeEntry("Alt.mp4", "large", mtimeOf("Alt.mp4"), Qt::magenta);

    struct Case {
        const char* name;
        const char* mimeType; // nullptr: nothing for the desktop
        bool image;
    };
    const Case cases[] = {
        {"Urlaub.mp4", "video/mp4", false},
        {"Lied.mp3", "audio/mpeg", false},
        {"Steuer.pdf", "application/pdf", false},
        {"Notizen.md", "text/markdown", false},
        {"Film.mp4", nullptr, false},    // a script by its bytes, whatever its name says
        {"leer.mp4", nullptr, false},    // empty
        {"Bild.mp4", nullptr, true},     // a picture by its bytes: decoded here
        {"Archiv.zip", nullptr, false},  // no document
        {"Verweis.mp4", nullptr, false}, // a link is never followed, nor handed on
        {"Alt.mp4", nullptr, true},      // its valid entry is shown
    };
    for (const Case& c : cases) {
        const std::string path = tree.path(std::string("scope/") + c.name);
        // No case expects both an image and a request; a script, an empty file, an archive and a
        // link get neither.
        const GeneratedThumbnail generation = generateThumbnailOrRequest(*scope, path, tree.path("cache"));
        EXPECT_EQ(generation.image.has_value(), c.image) << c.name;
        if (c.mimeType) {
            ASSERT_TRUE(generation.desktopRequest) << c.name;
            EXPECT_EQ(generation.desktopRequest->uri, fdo::glibFileURI(path)) << c.name;
            EXPECT_EQ(generation.desktopRequest->mimeType, c.mimeType) << c.name;
        } else {
            EXPECT_FALSE(generation.desktopRequest) << c.name;
        }
        // The plain generation never describes anything.
        EXPECT_EQ(generateThumbnail(*scope, path, tree.path("cache")).has_value(), c.image) << c.name;
    }
}

// Some thumbnailers write Thumb::MTime with the file's sub-second part ("1797506476.912863"): the
// entry stands when its seconds are the file's and its fraction, as far as it goes, too.
TEST_F(SharedThumbnailCache, AnEntrysModificationTimeMayCarryAFraction) {
    // The file is red and its entry yellow. An image comes back in each case, because the file can
    // be decoded when the entry is refused, so only the colour shows the decision.
    thumbSaveImage(tree.path("scope/Scan.png"), 40, 30, Qt::red, "PNG");
    const std::string file = tree.path("scope/Scan.png");
    const std::string uri = fdo::glibFileURI(file);
    tree.mkdir("cache/large");
    struct Case {
        long nanoseconds; // the file's, at 1797506476 seconds
        const char* mtime;
        bool taken;
    };
    // With .912863123 on the file, six written digits may read 912863 or, rounded up, 912864, but
    // not 912862. At .999999700 the same step carries into the next second. Text that isn't plain
    // decimal digits with a point between them is refused; surrounding white space is allowed.
    const Case cases[] = {
        {912863123, "1797506476", true},
        {912863123, "1797506476.912863", true},
        {912863123, " 1797506476.912863\n", true},
        {912863123, "1797506476.912864", true},         // the last digit rounded up
        {912863123, "1797506476.9", true},              // fewer digits
        {912863123, "1797506476.91286312399999", true}, // beyond the microsecond
        {999999700, "1797506477.000000", true},         // rounded into the next second
        {0, "1797506476.5", true},                      // the file keeps whole seconds only
        {912863123, "1797506476.912862", false},
        {912863123, "1797506476.5", false},
        {912863123, "1797506477.912863", false}, // seconds not the file's
        {912863123, "1797506475.912863", false},
        {0, "1797506477.0", false},
        {912863123, "", false},
        {912863123, "neu", false},
        {912863123, "1797506476.", false},
        {912863123, "1797506476.91x", false},
        {912863123, "1797506476.-5", false},
        {912863123, "+1797506476", false},
        {912863123, "1.797506476e9", false},
        {912863123, "0x6B23C1AC", false},
        {912863123, "1797506476,912863", false},
    };
    for (const Case& c : cases) {
        QImage entry(64, 64, QImage::Format_ARGB32);
        entry.fill(Qt::yellow);
        entry.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(uri));
        entry.setText(QStringLiteral("Thumb::MTime"), QString::fromLatin1(c.mtime));
        ASSERT_TRUE(entry.save(QString::fromStdString(tree.path("cache/large/" + fdo::entryName(uri))), "PNG"));
        // The first element is the access time, the second the modification time. It is set anew
        // for each case, before generate() reads it.
        const timespec times[2] = {{1797506476, c.nanoseconds}, {1797506476, c.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        const auto image = generate("Scan.png");
        ASSERT_TRUE(image) << c.mtime;
        EXPECT_EQ(centre(*image), c.taken ? QColor(Qt::yellow) : QColor(Qt::red))
            << "'" << c.mtime << "' over ." << c.nanoseconds;
    }
}

// Thumb::MTime is text another program wrote: every value, up to the ends of the 64-bit range and
// beyond, against every file time, is compared without overflow (the sanitizer build stops on one),
// and only the file's own time, or one unit of the written precision above it, matches.
TEST(SharedThumbnailCacheTimes, ExtremeModificationTimesCompareWithoutOverflow) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::vector<const char*> texts{"9223372036854775807.999999",
                                         "9223372036854775807.9999999999999",
                                         "9223372036854775807",
                                         "9223372036854775807.000000",
                                         "9223372036854775806.999999",
                                         "9223372036854775808",
                                         "9223372036854775808.5",
                                         "-9223372036854775808",
                                         "-9223372036854775808.999999",
                                         "-9223372036854775809",
                                         "99999999999999999999999999.1",
                                         "0.000000",
                                         "0.999999",
                                         "1.000000",
                                         "-0.5",
                                         "-1.999999",
                                         "000000000000000000000000000001.5",
                                         "1e308",
                                         "\t9223372036854775807.000001\n"};
    // The nanoseconds count forwards from the second even before 1970: -1 with 999,999,999 is one
    // nanosecond before zero.
    const std::vector<fdo::FileStamp> stamps{
        {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 999'999'999},
        {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 0},
        {.mtimeSeconds = kMax - 1, .size = 0, .mtimeNanoseconds = 999'999'999},
        {.mtimeSeconds = kMin, .size = 0, .mtimeNanoseconds = 0},
        {.mtimeSeconds = kMin, .size = 0, .mtimeNanoseconds = 999'999'999},
        {.mtimeSeconds = -1, .size = 0, .mtimeNanoseconds = 999'999'999},
        {.mtimeSeconds = 0, .size = 0, .mtimeNanoseconds = 999'999'999},
        {.mtimeSeconds = 0, .size = 0, .mtimeNanoseconds = 0},
        {.mtimeSeconds = 1, .size = 0, .mtimeNanoseconds = 1},
    };
    int matches = 0;
    for (const char* text : texts) {
        for (const fdo::FileStamp& stamp : stamps) {
            // Each text meets each stamp, 171 pairs in all. The single answers aren't checked
            // here, only that the comparisons run through and that some pair matches; the table
            // below pins down exact results.
            matches += fdo::mtimeMatches(QString::fromLatin1(text), stamp) ? 1 : 0;
        }
    }
    EXPECT_GT(matches, 0);

    struct Case {
        const char* text;
        fdo::FileStamp stamp;
        bool matches;
    };
    // Six written digits are compared in microseconds: 999,998,000 ns is .999998 and one unit more
    // is .999999, a match, while 999,997,999 ns gives .999997 and falls short. A carry into the
    // next second is accepted from kMax - 1 to kMax and from 0 to 1, but not from kMax, which has
    // no next second, nor from -1 to 0.
    const Case cases[] = {
        {"9223372036854775807.999999", {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 999'999'999}, true},
        {"9223372036854775807.999999", {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 999'998'000}, true},
        {"9223372036854775807.999999", {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 999'997'999}, false},
        {"9223372036854775807.999999", {.mtimeSeconds = kMax - 1, .size = 0, .mtimeNanoseconds = 999'999'999}, false},
        // Rounded into the next second, at the top of the range.
        {"9223372036854775807.000000", {.mtimeSeconds = kMax - 1, .size = 0, .mtimeNanoseconds = 999'999'999}, true},
        {"9223372036854775807.000000", {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 999'999'999}, false},
        {"9223372036854775807", {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 5}, true},
        {"9223372036854775808", {.mtimeSeconds = kMax, .size = 0, .mtimeNanoseconds = 0}, false},
        {"-9223372036854775808", {.mtimeSeconds = kMin, .size = 0, .mtimeNanoseconds = 0}, true},
        {"-9223372036854775808.5", {.mtimeSeconds = kMin, .size = 0, .mtimeNanoseconds = 0}, true},
        {"-9223372036854775808.5", {.mtimeSeconds = kMin, .size = 0, .mtimeNanoseconds = 500'000'000}, false},
        {"0.000000", {.mtimeSeconds = -1, .size = 0, .mtimeNanoseconds = 999'999'999}, false},
        {"1.000000", {.mtimeSeconds = 0, .size = 0, .mtimeNanoseconds = 999'999'999}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fdo::mtimeMatches(QString::fromLatin1(c.text), c.stamp), c.matches)
            << c.text << " over " << c.stamp.mtimeSeconds << "." << c.stamp.mtimeNanoseconds;
    }
}

TEST(DesktopThumbnailTypes, VideoAudioAndDocumentsButNoPictures) {
    // The list has several document types besides video and audio, since documents share no common
    // prefix.
    for (const char* type : {"video/mp4", "video/x-matroska", "audio/mpeg", "audio/flac", "application/pdf",
                             "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                             "application/vnd.oasis.opendocument.text", "text/plain", "application/msword"}) {
        EXPECT_TRUE(isDesktopThumbnailType(type)) << type;
    }
    // The near misses matter here: text/x-shellscript is refused although text/plain is accepted,
    // and so are "video/" without a subtype and "audio" without a slash.
    for (const char* type : {"image/png", "image/svg+xml", "image/heif", "application/zip", "text/x-shellscript",
                             "application/x-executable", "application/octet-stream", "video/", "audio", ""}) {
        EXPECT_FALSE(isDesktopThumbnailType(type)) << type;
    }
}

TEST(SharedThumbnailCacheFolder, FollowsXdgCacheHomeWhenAbsolute) {
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    // Copied before the first setenv(), which may invalidate the pointer from getenv(). The
    // optional keeps "not set" apart from "set but empty", so that the exact state can be
    // restored.
    const std::optional<std::string> saved = savedCache ? std::optional<std::string>(savedCache) : std::nullopt;
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_CACHE_HOME", "/tmp/elsewhere", 1);
    EXPECT_EQ(sharedThumbnailCacheFolder(), "/tmp/elsewhere/thumbnails");
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    // A relative value is ignored in favour of .cache below the home folder; without a home folder
    // there is no cache folder at all and the result is empty.
    EXPECT_EQ(sharedThumbnailCacheFolder(), home.empty() ? "" : home + "/.cache/thumbnails");
    // Later tests in the same process read this variable too. The checks above are EXPECTs, so
    // this point is reached even when one of them fails.
    if (saved) {
        ::setenv("XDG_CACHE_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

} // namespace
} // namespace quorvane::app
