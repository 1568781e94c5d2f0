/*
 * Tests the rail of figures and how it looks next to the header bar. Most tests build a model from
 * a small snapshot, put a KPIRail on it, then change the model and read the rail's tiles, notes,
 * rows or provider text. One runs the real scanner with tight limits, so that its notes and
 * stopped checks reach the rail. The last renders header and rail in one window and compares
 * single pixels with blended theme colours.
 */
#include <gtest/gtest.h>

#include "pixel_probe.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include "app/app/appearance_controller.h"
#include "app/design/app_theme.h"
#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/kpi_rail_content.h"
#include "app/features/workspace/views/header_bar.h"
#include "app/features/workspace/views/kpi_rail.h"
#include "app_core_fixture.h"
#include "engine/scan/native_file_scanner.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// Title, unit and symbol are fixed, so the tests differ just in ID, value, delta line and tone.
KPIValue kpi(std::string id, double value, std::optional<std::string> delta = std::nullopt,
             std::optional<CleanupRisk> tone = std::nullopt) {
    return KPIValue{std::move(id), "Erfasst", value, "GB", std::move(delta), "internaldrive", tone};
}

// The scan ID is the same each time, so when a test swaps one of these snapshots for another, the
// figures are what changes.
ScanSnapshot withKPIs(std::vector<KPIValue> kpis) {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-kpis";
    snapshot.kpis = std::move(kpis);
    return snapshot;
}

std::vector<std::string> idsOf(const KPIRail& rail) {
    std::vector<std::string> ids;
    for (const KPIView* tile : rail.tiles()) ids.push_back(tile->kpi().id);
    return ids;
}

TEST(KPIRail, TilesFollowTheSnapshotKeptByID) {
    WorkspaceFixture f;
    auto model = f.make(withKPIs({kpi("a", 1), kpi("b", 2, "mehr"), kpi("c", 3)}));
    KPIRail rail(*model);
    // The rail is never shown here and sits in no layout, so it must be given its size by hand
    // before tile positions mean anything.
    rail.resize(272, rail.heightForWidth(272));
    ASSERT_EQ(idsOf(rail), (std::vector<std::string>{"a", "b", "c"}));
    KPIView* b = rail.tiles()[1];
    // A tile with a delta line is taller than one without.
    EXPECT_GT(b->height(), rail.tiles()[0]->height());

    // Drops a, puts c before b and gives both new values. The checks below want b's old widget
    // back with 20 in it, not a new widget.
    model->scanSession().setSnapshot(withKPIs({kpi("c", 30), kpi("b", 20)}));
    ASSERT_EQ(idsOf(rail), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(rail.tiles()[1], b);
    EXPECT_EQ(b->kpi().value, 20);
    // Counting the children shows that a's tile is gone, not just missing from the list.
    EXPECT_EQ(rail.findChildren<KPIView*>().size(), 2);
    EXPECT_LT(rail.tiles()[0]->y(), rail.tiles()[1]->y());

    // No figures: header row and provider row only.
    model->scanSession().setSnapshot(withKPIs({}));
    EXPECT_TRUE(rail.tiles().empty());
    EXPECT_TRUE(rail.findChildren<KPIView*>().empty());
    EXPECT_EQ(rail.railLayout().providerRow.top(), rail.railLayout().headerRow.bottom() + 2 + 10 + 6);
}

TEST(KPIRail, ValuesReadInTheUsersGermanLocale) {
    // The tests run under de_DE.UTF-8.
    struct Case {
        double value;
        const char* shown;
    };
    // The cases cover no decimals for a whole number, one for 3.14159, two for 99.5, a round-up
    // from 99.999 to 100,00 and the grouping point in 1.234.
    for (const Case c :
         {Case{42, "42"}, Case{3.14159, "3,1"}, Case{99.5, "99,50"}, Case{99.999, "100,00"}, Case{1234, "1.234"}}) {
        EXPECT_EQ(KPIView(kpi("x", c.value)).valueText(), QString::fromUtf8(c.shown));
    }
}

TEST(KPIRail, TheGearOpensTheAISettingsAndChangesNothingElse) {
    WorkspaceFixture f;
    auto model = f.make(withKPIs({kpi("a", 1)}));
    KPIRail rail(*model);
    QAbstractButton* gear = rail.settingsButton();
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->accessibleName(), QStringLiteral("KI-Einstellungen"));
    int changes = 0;
    // The listener is added once the rail exists, so building the rail isn't counted, only what
    // the click sets off.
    test::onAnyConcernChange(*model, model.get(), [&] { ++changes; });
    gear->click();
    EXPECT_TRUE(model->advisor().isAISettingsPresented());
    // A second notification would mean that the click touched something besides the settings
    // sheet.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->scanSession().snapshot().kpis.size(), 1u);
}

TEST(KPIRail, TheProviderRowShowsTheAdvisorsStatus) {
    struct Case {
        AIProviderKind provider;
        bool storedKey;
        const char* text;
    };
    const Case cases[] = {
        {AIProviderKind::disabled, false, "KI aus"},
        {AIProviderKind::ollama, false, "Ollama · lokal"},
        {AIProviderKind::openAI, false, "OpenAI · Schlüssel fehlt"},
        {AIProviderKind::anthropic, true, "Anthropic · Schlüsselbund"},
    };
    // One model and one rail serve all the cases, so each text has to replace the one before it.
    // Both values are written on each pass, so a key flag can't carry over.
    WorkspaceFixture f;
    auto model = f.make();
    KPIRail rail(*model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model->advisor().setAIProvider(c.provider);
        model->advisor().setAIHasStoredKey(c.storedKey);
        EXPECT_EQ(rail.providerText(), QString::fromUtf8(c.text));
    }
}

// A real tree with two identical folders and a larger lone file, scanned with limits small enough
// to stop both checks short of them: the scan's notes stand in the rail below the figures, and the
// tiles of the figures the checks gave say that they stopped.
TEST(KPIRail, TheScansNotesStandBelowTheFiguresAndEachStoppedCheckOnItsTile) {
    quorvane::test::TempTree tree;
    // Both folders get this same string, which makes them identical down to the byte.
    const std::string data = quorvane::test::patternedContents('p', 80000);
    tree.write("pair/one/data.bin", data);
    tree.write("pair/two/data.bin", data);
    tree.write("lone/big.bin", quorvane::test::patternedContents('b', 90000));
    // These thirty files are 100 to 129 bytes long. No two share a size, so they add entries to
    // the tree but no duplicates.
    for (int i = 0; i < 30; ++i) tree.write("more/f" + std::to_string(i), std::string(100 + std::size_t(i), 'm'));
    NativeScanOptions options = quorvane::test::scanOptions();
    options.maximumDirectoryFingerprintEntries = 10;
    // big.bin, at 90,000 bytes, takes one of the two places for the largest files. That leaves one
    // for the 80,000-byte pair, so its two files can't both be checked.
    options.maximumExactDuplicateCandidates = 2;
    NativeScanCancellation token;
    const ScanSnapshot scanned = NativeFileScanner::scan(tree.root(), options, token);
    ASSERT_TRUE(scanned.analysisNotes);
    ASSERT_EQ(scanned.analysisNotes->size(), 2u);

    WorkspaceFixture f;
    auto model = f.make(scanned);
    KPIRail rail(*model);
    rail.resize(272, rail.heightForWidth(272));
    rail.show();
    QApplication::processEvents();
    // The position checks below expect the whole rail to be laid out within its own height, which
    // scrolling would break.
    ASSERT_FALSE(rail.railLayout().scrolls);
    // The layout's height can be a fraction but a widget's can't; rounding up keeps the last row
    // from being cut.
    EXPECT_EQ(rail.height(), int(std::ceil(rail.railLayout().height)));

    ASSERT_EQ(rail.notes().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const KPINoteView& note = *rail.notes()[i];
        EXPECT_EQ(note.text(), (*scanned.analysisNotes)[i]);
        EXPECT_EQ(note.accessibleName(), QString::fromStdString(note.text()));
        // The whole text fits its card, wrapped.
        EXPECT_GE(note.height(), KPINoteView::textHeight(note.text(), KPINoteLayout::textWidth(note.width())) +
                                     2 * KPINoteLayout::kPadding);
        // mapTo gives the place within the rail even if the note sits in a nested widget, where
        // pos() would be relative to that parent.
        EXPECT_TRUE(rail.rect().contains(QRect(note.mapTo(&rail, QPoint(0, 0)), note.size())));
    }
    // rfind with position 0 returns 0 just when the text begins with this prefix; the rest of the
    // note is left open.
    EXPECT_EQ(rail.notes()[0]->text().rfind("Die exakte Duplikatprüfung wurde", 0), 0u);
    EXPECT_EQ(rail.notes()[1]->text().rfind("Die Prüfung identischer Ordnerbäume wurde bei 10 Elementen beendet", 0),
              0u);
    // Title, then notes, below the last tile and above the provider row.
    ASSERT_TRUE(rail.notesTitle()->isVisibleTo(&rail));
    const auto top = [&rail](const QWidget* w) { return w->mapTo(&rail, QPoint(0, 0)).y(); };
    // The - 1 gives the tile's last pixel row. A tile at 100 that is 60 high ends at row 159, so
    // the title may start at 160 but no higher.
    EXPECT_GT(top(rail.notesTitle()), top(rail.tiles().back()) + rail.tiles().back()->height() - 1);
    EXPECT_GT(top(rail.notes()[0]), top(rail.notesTitle()));
    EXPECT_GT(top(rail.notes()[1]), top(rail.notes()[0]));
    EXPECT_LT(top(rail.notes()[1]) + rail.notes()[1]->height(), rail.railLayout().providerRow.top());

    std::map<std::string, std::string> deltas;
    // Keyed by ID, so tile order doesn't matter. A missing tile or delta reads as an empty text
    // and fails the comparison instead of crashing.
    for (const KPIView* tile : rail.tiles()) deltas[tile->kpi().id] = tile->kpi().deltaLabel.value_or("");
    EXPECT_EQ(deltas["exact-folder-bytes"], "Prüfung bei 10 Elementen beendet");
    EXPECT_EQ(deltas["exact-groups"], "Datei- und Ordnerprüfung begrenzt");
    EXPECT_EQ(deltas["duplicate-ratio"], "nur die 2 größten Dateien geprüft");

    // A scan without notes takes them away again.
    model->scanSession().setSnapshot(withKPIs({kpi("a", 1)}));
    EXPECT_TRUE(rail.notes().empty());
    EXPECT_TRUE(rail.findChildren<KPINoteView*>().empty());
    // The note views are removed, but the title widget stays and is only hidden, so it can still
    // be asked here.
    EXPECT_FALSE(rail.notesTitle()->isVisibleTo(&rail));
    EXPECT_FALSE(rail.railLayout().notesTitle);
}

// Rounded to two decimals, 99.99994 would read 100,00 and hide the skipped element, so the tile
// shows > 99,99. Exactly 100 reads as 100.
TEST(KPIRail, AShareShortOfFullReadsShortOfItOnItsTile) {
    EXPECT_EQ(KPIView(KPIValue{"coverage", "Abdeckung", 99.99994, "%", std::string("1 Element übersprungen"), "scope",
                               std::nullopt})
                  .valueText(),
              QStringLiteral("> 99,99"));
    EXPECT_EQ(KPIView(KPIValue{"coverage", "Abdeckung", 100, "%", std::string("0 Elemente übersprungen"), "scope",
                               std::nullopt})
                  .valueText(),
              QStringLiteral("100"));
}

using test::near;
using test::over;

std::string name(const QColor& color) { return color.name().toStdString(); }

// The header at 1440 and the rail at 272 in one window, in each scheme as the appearance setting
// forces it.
TEST(WorkspaceRender, HeaderAndRailInBothSchemes) {
    for (const char* stored : {"light", "dark"}) {
        SCOPED_TRACE(stored);
        const ColorScheme scheme = std::string(stored) == "dark" ? ColorScheme::dark : ColorScheme::light;
        WorkspaceFixture f;
        // The setting is stored before the controller exists and the window joins it, so the
        // scheme is in place before the first paint.
        f.settings->setText(kAppearanceModeKey, stored);
        auto model = f.make(withKPIs({kpi("a", 12.5, "belegte Bytes", CleanupRisk::review), kpi("b", 3)}));
        AppearanceController appearance(f.settings);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The window owns header and rail as their parent. Being declared after the model, it is
        // destroyed first, so neither outlives the model it refers to.
        auto* header = new HeaderBar(*model, f.settings, &window);
        auto* rail = new KPIRail(*model, &window);
        layout->addWidget(header);
        layout->addWidget(rail, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        rail->setFixedSize(272, rail->heightForWidth(272));
        window.resize(1440, 72 + rail->height() + 20);
        appearance.addWindow(&window);
        window.show();
        QApplication::processEvents();
        // If the forced scheme hadn't arrived, the pixel checks below would compare against the
        // wrong colours.
        ASSERT_EQ(colorSchemeOf(header), scheme);

        // Pixels are read at widget coordinates, which match the image only at a device pixel
        // ratio of 1.
        const QImage image = window.grab().toImage();
        const QColor ground = AppTheme::applicationPalette(scheme).color(QPalette::Window);
        const HeaderBarColors colors = headerBarColors(scheme);
        const QColor bar = over(colors.background, ground);

        // Header background above every control.
        EXPECT_TRUE(near(image.pixelColor(700, 3), bar)) << name(image.pixelColor(700, 3)) << " vs " << name(bar);
        EXPECT_EQ(header->height(), 72);

        // The capsule: 272 wide, the control fill inside both ends and the bar just outside them.
        const QRectF capsule = header->barLayout().capsule;
        EXPECT_EQ(capsule.width(), 272);
        const int y = int(capsule.center().y());
        const int left = int(capsule.left());
        const int right = int(capsule.right());
        // The right edge is exclusive, hence 3 there against 2 on the left. A capsule from 500 to
        // 772 covers columns 500 to 771, and the probes at 502 and 769 each lie two columns in
        // from an end.
        for (const int x : {left + 2, right - 3}) {
            EXPECT_TRUE(near(image.pixelColor(x, y), colors.controlFill)) << x << ": " << name(image.pixelColor(x, y));
        }
        for (const int x : {left - 2, right + 2}) {
            EXPECT_TRUE(near(image.pixelColor(x, y), bar)) << x << ": " << name(image.pixelColor(x, y));
        }

        // The rail card and a tile's fill, clear of its texts.
        const QPoint railAt = rail->mapTo(&window, QPoint(0, 0));
        const QColor card = over(AppTheme::cardColors(scheme).fill, ground);
        // 136 is the middle of the 272 wide rail.
        const QPoint cardProbe = railAt + QPoint(136, 6);
        EXPECT_TRUE(near(image.pixelColor(cardProbe), card)) << name(image.pixelColor(cardProbe));
        const QRect tile(rail->tiles()[0]->mapTo(&window, QPoint(0, 0)), rail->tiles()[0]->size());
        const QPoint tileProbe(tile.right() - 4, tile.center().y());
        EXPECT_TRUE(near(image.pixelColor(tileProbe), kpiTileFill(scheme))) << name(image.pixelColor(tileProbe));
        // The review tone's icon tile: amber at 12 % over the tile fill.
        QColor amber = AppTheme::amber();
        amber.setAlphaF(0.12f);
        const QPoint iconProbe(tile.left() + 10 + 3, tile.top() + tile.height() / 2);
        EXPECT_TRUE(near(image.pixelColor(iconProbe), over(amber, kpiTileFill(scheme))))
            << name(image.pixelColor(iconProbe));
    }
}

} // namespace
} // namespace quorvane::app
