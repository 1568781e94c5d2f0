/*
 * Runs the built program as a child process through the shell, with the display variables removed,
 * and judges it by exit status, standard output and standard error. The snapshot tests also read
 * the written PNG files and hold them against qaSnapshotPlan(). For treemap rows the test lays out
 * the same renderer in its own process to learn where in the image to look and what colour to
 * expect there. Each test works in its own TempTree, which holds the captured error text as well
 * as the image folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>

#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>

#include "app/app/qa_snapshot_renderer.h"
#include "app/core/launch_mode.h"
#include "app/features/qa/qa_snapshot_plan.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "engine/model/scan_snapshot.h"
#include "pixel_probe.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// The exit status stays -1 when the shell could not be started at all, which matches neither the 0
// nor the 1 the tests expect.
struct ProgramRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// The X11 platform forced with no display: a program that made an application object here would
// abort for want of a display instead of ending as it should.
constexpr const char* kForcedX11 = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ";
// No display and no platform named: as started from a text console or over ssh.
constexpr const char* kNoSession = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM ";
// No display, the offscreen platform asked for.
constexpr const char* kOffscreen =
    "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen ";

// The command is put together as prefix, environment, program, arguments, redirection. The prefix
// is a shell fragment such as "cd ... && " and has to come before env, because env must stand
// directly in front of the program it starts. The arguments are pasted in unquoted so that the
// shell splits them, which means a path inside them must not hold spaces or other characters the
// shell treats specially.
ProgramRun runWithoutDisplay(const quorvane::test::TempTree& tree, const std::string& arguments,
                             const char* environment = kForcedX11, const std::string& prefix = "") {
    // popen gives one pipe, used here for standard output, so standard error takes the way over a
    // file. The redirection empties that file at each start, so several runs can share one tree
    // without mixing their messages.
    const std::string errorFile = tree.path("stderr.txt");
    const std::string command =
        prefix + environment + std::string(QV_QUORVANE_PROGRAM) + " " + arguments + " 2>'" + errorFile + "'";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    // The pipe is drained to its end before pclose: a child with more output than the pipe holds
    // would otherwise wait for a reader while the test waits for the child.
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = ::pclose(pipe);
    // A death by signal is reported the way shells do it, so an abort (signal 6) gives 134,
    // whether the shell passed it on as its own status or was itself replaced by the program.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after pclose, when the child has ended and its error text is complete.
    std::ifstream errors(errorFile);
    std::ostringstream text;
    text << errors.rdbuf();
    run.errors = text.str();
    return run;
}

// lstat does not follow links, so a dangling symbolic link counts as existing too.
bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// The self test has to win in three positions: alone, after a complete snapshot request, and where
// the snapshot folder would be expected.
TEST(LaunchProcess, SelfTestNeedsNoDisplayAndWinsOverSnapshots) {
    quorvane::test::TempTree tree;
    const std::string out = tree.path("shots");
    for (const std::string& arguments :
         {std::string("--keychain-selftest"), "--render-snapshots " + out + " --keychain-selftest",
          std::string("--render-snapshots --keychain-selftest")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        // rfind with start position 0 can match at the very beginning or not at all, so this is a
        // prefix test that does not search the whole text.
        EXPECT_EQ(run.output.rfind("data-protection: ", 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
        EXPECT_EQ(run.errors, "");
    }
    // The second set of arguments named this folder; its absence shows that the snapshot mode did
    // not even begin.
    EXPECT_FALSE(exists(out));
}

// The rows no view draws yet; each view that lands takes its rows off this list.
const std::set<std::string> kRowsNotBuilt = {};

// A missing file reads as an empty string, so two missing files would compare equal. The byte
// comparison of two runs therefore follows expectCompleteRun, which reports an image that does not
// decode to the planned size.
std::string readLaunchFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A run's whole output checked against the plan: the built rows' size lines in order, each file as
// large as its line says and twice its point size, one line per row not built, the closing line.
void expectCompleteRun(const ProgramRun& run, const std::string& out) {
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    std::string expectedOutput;
    std::string expectedNotBuilt;
    for (const QASnapshotRow& row : qaSnapshotPlan()) {
        // The set is matched by prefix, so one entry covers the rows of both schemes. While it is
        // empty this branch is not taken, expectedNotBuilt stays empty, and a "NICHT GEBAUT" line
        // from the program fails the last check below.
        if (kRowsNotBuilt.contains(row.prefix)) {
            expectedNotBuilt += "NICHT GEBAUT: " + row.fileName + "\n";
            EXPECT_FALSE(exists(out + "/" + row.fileName));
            continue;
        }
        const std::string bytes = readLaunchFile(out + "/" + row.fileName);
        // The size comes from the file on disk, not from the program: if
        // viz-treemap-klassisch-dark.png holds 52310 bytes, the run must have printed "
        // viz-treemap-klassisch-dark.png: 52310 B".
        expectedOutput += "  " + row.fileName + ": " + std::to_string(bytes.size()) + " B\n";
        const QImage image = QImage::fromData(QByteArray::fromStdString(bytes), "PNG");
        EXPECT_EQ(image.size(), row.pixelSize()) << row.fileName;
    }
    expectedOutput += "QA-Snapshots geschrieben nach " + out + "\n";
    EXPECT_EQ(run.output, expectedOutput);
    // Qt may add its own notes (a missing runtime folder); ours are exactly these.
    std::string notBuilt;
    std::istringstream lines(run.errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("NICHT GEBAUT: ", 0) == 0) notBuilt += line + "\n";
        EXPECT_EQ(line.rfind("FEHLER", 0), std::string::npos) << line;
    }
    EXPECT_EQ(notBuilt, expectedNotBuilt);
}

// The first run has the X11 platform forced on it without a display, so it succeeds only if the
// program does not follow that setting. The pixel checks further down read the first run's images.
TEST(SnapshotRun, WritesEveryBuiltRowWithoutADisplayAndTheSameBytesTwice) {
    quorvane::test::TempTree tree;
    const std::string first = tree.path("shots");
    const ProgramRun run = runWithoutDisplay(tree, "--render-snapshots " + first);
    expectCompleteRun(run, first);

    // Offscreen asked for explicitly, into a relative folder: the same images byte for byte.
    const std::string second = tree.path("again");
    // The cd makes the tree's root the working directory, so "again" names the same folder as the
    // absolute path in second.
    const ProgramRun again =
        runWithoutDisplay(tree, "--render-snapshots again", kOffscreen, "cd '" + tree.path("") + "' && ");
    // Passing the absolute path here also demands that the closing line names the full folder
    // although the argument was relative.
    expectCompleteRun(again, second);
    for (const QASnapshotRow& row : qaSnapshotPlan()) {
        if (kRowsNotBuilt.contains(row.prefix)) continue;
        EXPECT_EQ(readLaunchFile(first + "/" + row.fileName), readLaunchFile(second + "/" + row.fileName))
            << row.fileName;
    }

    // The treemap canvas between two top-level tiles, and a large leaf's fill, per scheme and palette.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        std::map<std::string, QColor> leafColours;
        for (const QASnapshotRow& row : qaSnapshotPlan()) {
            if (row.scheme != scheme || row.prefix.rfind("viz-treemap-", 0) != 0) continue;
            if (row.prefix == "viz-treemap-previews-") continue; // its own fixture, not the preview scan
            SCOPED_TRACE(row.fileName);
            const QImage image(QString::fromStdString(first + "/" + row.fileName));
            StillInteraction interaction;
            // This view gets the row's scheme, size and palette and the preview scan at
            // qaSnapshotTime(), so its tile rectangles must match those in the image. With another
            // size or time the points probed below could fall on other tiles.
            NestedTreemapRenderer view(interaction, nullptr);
            view.setProperty("quorvaneColorScheme",
                             scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            view.resize(row.size);
            RendererInputs inputs;
            inputs.nodes = std::make_shared<const std::vector<ScanNode>>(ScanSnapshot::preview(qaSnapshotTime()).nodes);
            inputs.palette = row.palette;
            view.setInputs(inputs);
            QApplication::processEvents();
            const QPointF origin = view.canvasRect().topLeft();

            // Both pointers lead into the view's tile list, so the view must not be laid out again
            // until the last check that uses them.
            const TileScene::Tile* leaf = nullptr;
            const TileScene::Tile* left = nullptr;
            // The largest leaf is taken because its centre lies far from borders and neighbours;
            // the leftmost tile of depth 0 leads to a gap where the canvas shows.
            for (const auto& tile : view.tiles()) {
                if (tile.content == TileScene::Content::leaf &&
                    (!leaf || tile.rect.width() * tile.rect.height() > leaf->rect.width() * leaf->rect.height())) {
                    leaf = &tile;
                }
                if (tile.depth == 0 && (!left || tile.rect.left() < left->rect.left())) left = &tile;
            }
            ASSERT_NE(leaf, nullptr);
            ASSERT_NE(left, nullptr);
            const QColor canvas = scheme == ColorScheme::dark ? QColor(5, 5, 5) : QColor(Qt::white);
            // The leaf's fill over the fills of the tiles it lies in, in painting order, over the canvas.
            QColor fill = canvas;
            for (const auto& tile : view.tiles()) {
                if (tile.rect.contains(leaf->rect.center())) fill = test::over(tile.fill, fill);
            }
            // Tile rectangles count from the canvas corner in points, the image from the widget
            // corner in pixels at twice the scale. A leaf centre of (100, 60) with the canvas at
            // (8, 12) is probed at pixel (216, 144).
            const QPointF centre = (leaf->rect.center() + origin) * 2;
            EXPECT_TRUE(test::near(image.pixelColor(centre.toPoint()), fill))
                << image.pixelColor(centre.toPoint()).name().toStdString() << " " << fill.name().toStdString();
            // The colour measured in the image is kept, not the computed one, so the palette
            // comparison below speaks about the files.
            leafColours[row.prefix] = image.pixelColor(centre.toPoint());

            // Just right of the leftmost top-level tile lies the canvas.
            const QPointF gap = (QPointF(left->rect.right() + 1.0, left->rect.center().y()) + origin) * 2;
            EXPECT_TRUE(test::near(image.pixelColor(gap.toPoint()), canvas))
                << image.pixelColor(gap.toPoint()).name().toStdString() << " " << left->id << " " << left->depth << " "
                << left->rect.x() << "," << left->rect.y() << " " << left->rect.width() << "x" << left->rect.height();
        }
        // Has to be fatal: operator[] would add an invalid colour for a missing palette, and the
        // inequalities below could then pass without an image behind them.
        ASSERT_EQ(leafColours.size(), 3u);
        EXPECT_NE(leafColours["viz-treemap-gedeckt-"], leafColours["viz-treemap-klassisch-"]);
        EXPECT_NE(leafColours["viz-treemap-klassisch-"], leafColours["viz-treemap-tiefsee-"]);
    }

    // No image is blank: a flat image holds one or two colours.
    for (const QASnapshotRow& row : qaSnapshotPlan()) {
        if (kRowsNotBuilt.contains(row.prefix)) continue;
        const QImage image(QString::fromStdString(first + "/" + row.fileName));
        // Every seventh pixel of every seventh row is sampled, so a 700 by 70 image gives 100
        // times 10 samples.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
        }
        EXPECT_GE(colours.size(), 10u) << row.fileName;
    }
}

TEST(SnapshotRun, AnImageThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
    quorvane::test::TempTree tree;
    const std::string out = tree.path("shots");
    // A folder where the first image belongs: that file cannot be written, the others can.
    std::filesystem::create_directories(out + "/viz-treemap-gedeckt-dark.png");
    const ProgramRun run = runWithoutDisplay(tree, "--render-snapshots " + out);
    // One failed image is enough for status 1, even though the remaining ones are written.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("FEHLER: viz-treemap-gedeckt-dark.png konnte nicht geschrieben werden: "),
              std::string::npos)
        << run.errors;
    // The failed image may be named on standard error but must not get a size line here.
    EXPECT_EQ(run.output.find("viz-treemap-gedeckt-dark.png"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  viz-treemap-klassisch-dark.png: "), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("QA-Snapshots geschrieben nach " + out + "\n")) << run.output;
    // The obstacle must still be there: the program may not clear a folder away to make room for
    // its image.
    EXPECT_TRUE(std::filesystem::is_directory(out + "/viz-treemap-gedeckt-dark.png"));
}

TEST(SnapshotRun, AnUnwritableFolderIsOneLineAndStatusOne) {
    quorvane::test::TempTree tree;
    { std::ofstream(tree.path("file")) << "x"; }
    // The parent of this folder is a regular file, so creating it fails for every user, root
    // included.
    std::vector<std::string> folders = {tree.path("file/shots")};
    // A read-only file system (root in CI can mount one; root ignores file modes).
    const std::string readOnly = tree.path("ro");
    ::mkdir(readOnly.c_str(), 0755);
    // The mount is tried only as root, and may still be refused, for instance in a container. The
    // read-only case is then left out and the other folder is tested alone.
    const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
    if (mounted) folders.push_back(readOnly);
    for (const std::string& out : folders) {
        SCOPED_TRACE(out);
        const ProgramRun run = runWithoutDisplay(tree, "--render-snapshots " + out);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, "");
        // Notes from Qt are passed over. Of the program's own lines exactly one may remain, so the
        // error must not be repeated for each image or followed by "NICHT GEBAUT" lines.
        std::string ours;
        std::istringstream lines(run.errors);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("FEHLER", 0) == 0 || line.rfind("NICHT", 0) == 0) ours += line + "\n";
        }
        EXPECT_EQ(ours.rfind("FEHLER: Ausgabeordner " + out + " ist nicht beschreibbar: ", 0), 0u) << ours;
        EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 1) << ours;
    }
    if (mounted) {
        // With an error code is_empty returns false instead of throwing, so a failure is reported
        // and the unmount below is still reached. The unmount has to come before the tree is
        // cleaned up, since a mount point in use cannot be removed.
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::is_empty(readOnly, ignored));
        ::umount(readOnly.c_str());
    }
}

TEST(LaunchProcess, WindowWithoutAGraphicalSessionSaysSoOnOneLineAndEndsWithOne) {
    quorvane::test::TempTree tree;
    for (const std::string& arguments : {std::string(), std::string("--preview")}) {
        SCOPED_TRACE(arguments);
        const ProgramRun run = runWithoutDisplay(tree, arguments, kNoSession);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.output, "");
        // The whole error text is compared here, not a filtered part as in the snapshot tests, so
        // a message from Qt ahead of this line would fail it as well.
        EXPECT_EQ(run.errors, "quorvane: keine grafische Sitzung gefunden (DISPLAY/WAYLAND_DISPLAY nicht gesetzt); "
                              "unter einer Desktop-Sitzung oder mit xvfb-run starten\n");
    }
    // The modes that need no display still run.
    const ProgramRun selfTest = runWithoutDisplay(tree, "--keychain-selftest", kNoSession);
    EXPECT_EQ(selfTest.exitStatus, 0) << selfTest.errors;
    EXPECT_EQ(selfTest.output.rfind("data-protection: ", 0), 0u) << selfTest.output;
    const ProgramRun version = runWithoutDisplay(tree, "--version", kNoSession);
    EXPECT_EQ(version.exitStatus, 0) << version.errors;
    EXPECT_EQ(version.output, versionLine() + "\n");
    const ProgramRun snapshots = runWithoutDisplay(tree, "--render-snapshots " + tree.path("shots"), kNoSession);
    EXPECT_EQ(snapshots.exitStatus, 0) << snapshots.errors;
    EXPECT_TRUE(snapshots.output.ends_with("QA-Snapshots geschrieben nach " + tree.path("shots") + "\n"));
}

} // namespace
} // namespace quorvane::app
