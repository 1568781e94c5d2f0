/*
 * Feeds names that contain markup, direction controls, line breaks and invisible characters
 * through the views and content builders that display them. HostileTree supplies the paths and
 * names, and HostileDuplicates turns the names into real scanned files and cleanup actions. The
 * expectation helpers then check the displayed string: the name is present with its controls as
 * marks, no direction control stands bare, and lines break only where the view's own text does.
 * Tooltips are read through QToolTip's global state, so the tests that raise them hide the last
 * one at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QWindow>

#include "app/core/shown_text.h"
#include "app/features/ai/views/ai_advice_sheet.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/quick_cleanup_list_model.h"
#include "app/features/cleanup/quick_cleanup_row_content.h"
#include "app/features/cleanup/views/action_plan_sheet.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"
#include "app/features/comparison/views/folder_diff_detail.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/quick_look_dialog.h"
#include "app/features/sheets/views/advisory_detail_sheet.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/features/workspace/empty_state_content.h"
#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/panel_header.h"
#include "app/features/workspace/startup_task.h"
#include "app/features/workspace/views/action_list_view.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/state/scope_model.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/compare/text_diff.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/json.h"
#include "mounted_renderer.h"
#include "recording_interaction.h"
#include "support/loopback_http_server.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

// Names someone else chose (an unpacked archive, a USB stick) reach every tooltip and label as
// text: markup in them is shown, never loaded, and direction controls in them are shown by marks.
namespace quorvane::app {
namespace {

// Folders whose chain of names spells markup: a picture, a FIFO (opening it would block the test)
// and /dev/zero (loading it would allocate until the process aborts).
struct HostileTree {
    // Must stay ahead of the two paths below, whose initialisers ask it for their locations.
    quorvane::test::TempTree tree;
    std::string fifo = tree.path("pipe");
    std::string picture = tree.path("canary.png");

    HostileTree() {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A real, loadable image, so that an img tag taken as markup would have something to show
        // instead of failing quietly.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(QString::fromStdString(picture)));
    }

    // The path hints of the hostile items, each below an absolute folder.
    std::vector<std::string> hints() const {
        // The items below this base are never created; only the FIFO and the picture exist.
        // Slashes inside the markup split it into several path parts: "<img
        // src=\"/dev/zero\">/f.bin" is a chain of folders that ends in the file f.bin.
        const std::string base = tree.root() + "/tree/";
        return {
            base + "<img src=\"/dev/zero\">/f.bin",
            base + "<img src=\"" + fifo + "\">/f.bin",
            base + "<img src=\"" + picture + "\">/f.bin",
            base + "<b>x</b>",
            base + "a&amp;b.txt",
            base + "\u202Egpj.exe",
            base + "\u2066abc\u2069.txt",
            base + "\u0301e\u0308.txt",
            base + "\u05E9\u05DC\u05D5\u05DD 12.txt",
            base + "bericht\u202Efdp.exe",
            base + "zwei\nZeilen.txt",
            base + "Absatz\u2029zwei.txt",
            base + "c1\u0085steuer.txt",
            base + "fenster[*]titel.txt",
            base + "report\u200B.pdf",
            base + "\uFEFFplan\U000E0041.txt",
        };
    }

    // The last names of the hints, each once.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const std::string& hint : hints()) {
            // Only the text after the last slash counts, so "<b>x</b>" gives "b>". The three
            // picture hints all give "f.bin", which is why 16 hints yield 14 names.
            std::string name = hint.substr(hint.rfind('/') + 1);
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
        }
        return out;
    }
};

// The text a tooltip renders: it must be rich text made of escaped plain text, else the raw markup
// of a failing case is not given to a document here (which could load it).
QString renderedToolTip() {
    // QToolTip::text() is empty when no tooltip is visible, so a view that showed none fails the
    // prefix check below as well.
    const QString tip = QToolTip::text();
    if (!tip.startsWith(QStringLiteral("<p style=\"white-space:pre\">"))) {
        ADD_FAILURE() << "tooltip not escaped: " << tip.toStdString();
        return {};
    }
    QTextDocument document;
    // Parsing the tip undoes the escaping, so callers can compare with plain text: "&lt;b&gt;"
    // comes back as "<b>", while an unescaped tag would have vanished from the result.
    document.setHtml(tip);
    return document.toPlainText();
}

// Every direction control in `shown` is one of the isolation pairs of the helper.
void expectNoBareDirectionControls(const QString& shown) {
    // Depth of open isolates: U+2068 adds one and U+2069 takes one away. A name wrapped by the
    // helper goes 0, 1, 0. A raw U+2069 without its opener drops the depth to -1 and fails at that
    // character, and an isolate left open fails after the loop.
    int open = 0;
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u == 0x2068) ++open;
        if (u == 0x2069) --open;
        EXPECT_GE(open, 0) << shown.toStdString();
        // U+2068 and U+2069 are left out of this set because the helper's own pairs use them; the
        // depth count covers those. All listed values fit one UTF-16 unit, and the surrogate
        // halves of larger characters match none of them.
        const bool control =
            u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2067);
        EXPECT_FALSE(control) << "bare control U+" << std::hex << int(u) << " in " << shown.toStdString();
    }
    EXPECT_EQ(open, 0) << shown.toStdString();
}

// `shown` breaks into lines only where its own text does: `lineFeeds` line feeds and no other break.
void expectOnlyOwnLineBreaks(const QString& shown, qsizetype lineFeeds = 0) {
    // The count must match exactly, so a line feed that slips in from a name is caught even in
    // text that has several lines of its own.
    EXPECT_EQ(shown.count(u'\n'), lineFeeds) << shown.toStdString();
    for (const char16_t u : {u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'}) {
        EXPECT_FALSE(shown.contains(QChar(u)))
            << "bare break U+" << std::hex << int(u) << " in " << shown.toStdString();
    }
}

// `shown` carries `name` as text: its controls as marks (line breaks too), no bare direction control.
void expectShowsName(const QString& shown, const std::string& name, qsizetype lineFeeds = 0) {
    // The name is looked for in its marked form, so text that drops a control without a trace
    // fails just as text that keeps it raw. `lineFeeds` covers the breaks of the surrounding text,
    // never those of the name.
    EXPECT_TRUE(shown.contains(QString::fromStdString(markedControls(name))))
        << shown.toStdString() << " lacks " << markedControls(name);
    expectNoBareDirectionControls(shown);
    expectOnlyOwnLineBreaks(shown, lineFeeds);
}

QHelpEvent toolTipAt(QWidget* widget, QPoint at) { return QHelpEvent(QEvent::ToolTip, at, widget->mapToGlobal(at)); }

TEST(HostileNames, TileTooltipAndLabelShowTheNameAsText) {
    HostileTree hostile;
    for (const std::string& hint : hostile.hints()) {
        ScanNode file;
        file.id = "f";
        file.name = hint.substr(hint.rfind('/') + 1);
        file.pathHint = hint;
        file.parentID = "root";
        file.kind = NodeKind::file;
        file.sizes.logicalBytes = file.sizes.allocatedBytes = 4096;
        RendererInputs inputs;
        inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{file});
        inputs.revision = 1;
        inputs.labelMode = TreemapLabelMode::nameAndSize;
        test::MountedRenderer<NestedTreemapRenderer> m(inputs);
        // One node must give exactly one tile, which makes front() below the tile of this hint.
        ASSERT_EQ(m.view->tiles().size(), 1u);
        const auto& tile = m.view->tiles().front();

        // Tile rectangles are relative to the canvas, so the canvas's top left corner is added to
        // get a point in the view. The event is sent directly, which spares the test the hover
        // delay.
        auto event = toolTipAt(m.view.get(), (tile.rect.center() + m.view->canvasRect().topLeft()).toPoint());
        QApplication::sendEvent(m.view.get(), &event);
        const QString shown = renderedToolTip();
        // The tooltip goes on after the path with a separator and further text, so only its start
        // is compared.
        EXPECT_TRUE(shown.startsWith(shownPathText(hint) + QString::fromUtf8(" \u00b7 "))) << shown.toStdString();
        expectNoBareDirectionControls(shown);

        ASSERT_FALSE(tile.texts.empty()) << hint;
        // The first text of a tile is its name. The label shows the file name alone, while the
        // tooltip above shows the whole path.
        EXPECT_EQ(tile.texts.front().text, shownName(file.name)) << hint;
        expectNoBareDirectionControls(QString::fromStdString(tile.texts.front().text));
    }
    // The tooltip is shared by the whole application; hiding it keeps the last text from being
    // read by a later test.
    QToolTip::hideText();
}

NextBestAction duplicateAction(const std::string& hint) {
    NextBestAction action;
    action.id = "dup";
    action.title = "Doppelte Dateien";
    for (const char* id : {"t1", "t2"}) {
        ActionTarget target;
        target.id = id;
        // The list is still empty when the first target is built, so t1 gets the hint itself and
        // t2 the hint with "-2" appended. Both paths thus carry the same hostile characters but
        // can be told apart.
        target.pathHint = action.targets.empty() ? hint : hint + "-2";
        target.logicalBytes = 10;
        target.affectedItems = 1;
        action.targets.push_back(std::move(target));
    }
    action.verificationKind = ActionVerificationKind::exactFile;
    return action;
}

TEST(HostileNames, ActionRowTooltipShowsEveryPathAsText) {
    HostileTree hostile;
    for (const std::string& hint : hostile.hints()) {
        const NextBestAction action = duplicateAction(hint);
        ActionPanelRow row;
        row.kind = ActionRowKind::duplicateFinding;
        row.id = action.id;
        row.title = action.title;
        row.detail = targetSummary(action.targets);
        row.help = targetSummaryHelp(action.targets);
        ActionListModel model;
        model.setRows({row});
        QListView view;
        ActionListDelegate delegate;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(420, 200);
        view.show();
        // Lets the view lay out its row; visualRect() below needs the final geometry to give a
        // point that lies on the row.
        QApplication::processEvents();

        const QRect rect = view.visualRect(model.index(0));
        // The tooltip belongs to the text area of the row, so the point comes from the same
        // geometry helper and not from the middle of the whole row.
        const QPoint at = ActionRowGeometry::make(row.kind, QRectF(rect)).text.center().toPoint();
        auto event = toolTipAt(view.viewport(), at);
        QApplication::sendEvent(view.viewport(), &event);
        const QString shown = renderedToolTip();
        // The line feed between the two paths is the only one expected: a break inside a name must
        // arrive as a mark, or the strings differ.
        EXPECT_EQ(shown, shownPathText(hint) + u'\n' + shownPathText(hint + "-2"));
        expectNoBareDirectionControls(shown);
        expectNoBareDirectionControls(QString::fromStdString(row.detail));
        // The model's own tooltip role is the same escaped text.
        EXPECT_EQ(model.data(model.index(0), Qt::ToolTipRole).toString(), QToolTip::text());
    }
    QToolTip::hideText();
}

TEST(HostileNames, KeeperTooltipAndMenuShowThePathAsText) {
    HostileTree hostile;
    for (const std::string& hint : hostile.hints()) {
        const QuickCleanupRowContent row = quickCleanupRowContent(
            duplicateAction(hint), "t1", CleanupExecutionMethod::moveToTrash, true, ColorScheme::light, "/home/u");
        // The menu entry is checked in the content itself, before any view is involved; the
        // tooltip is checked through the delegate below.
        EXPECT_EQ(row.keeperItems.front().path, shownPath(hint));
        QuickCleanupListModel model;
        model.setRows({row});
        QListView view;
        QuickCleanupRowDelegate delegate;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(720, 200);
        view.show();
        QApplication::processEvents();

        // Aims at the keeper field inside the row, as the row's other areas are not what this test
        // asks about.
        const QPoint at =
            QuickCleanupRowGeometry::make(QRectF(view.visualRect(model.index(0)))).keeper.center().toPoint();
        auto event = toolTipAt(view.viewport(), at);
        QApplication::sendEvent(view.viewport(), &event);
        const QString shown = renderedToolTip();
        EXPECT_EQ(shown, shownPathText(hint));
        expectNoBareDirectionControls(shown);
    }
    QToolTip::hideText();
}

TEST(HostileNames, ConfirmationShowsTitleAndMessageAsPlainText) {
    QWidget window;
    const QString name = QStringLiteral("<img src=\"/dev/zero\"> &amp; \u202Egpj.exe");
    QMessageBox* box = openCleanupConfirmation(&window, QStringLiteral("hostile"), name, name,
                                               QStringLiteral("Abbrechen"), QStringLiteral("Löschen"), &window, {}, {});
    ASSERT_NE(box, nullptr);
    // QMessageBox detects rich text by itself unless told otherwise, so a title that looks like
    // markup would be rendered. The plain format has to be set explicitly.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The informative text lives in a label that Qt creates inside the box, and it can be reached
    // only by its object name. The null check below makes a renamed label a clear failure.
    const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    // The string is shown exactly as it was passed in, with its tag, its "&amp;" and its U+202E
    // unchanged.
    EXPECT_EQ(informative->text(), name);
    box->close();
}

// One duplicate pair per hostile name, scanned as the application scans: the engine builds each
// action's title around the name ("Exakte Kopien von … prüfen").
struct HostileDuplicates {
    HostileTree hostile;
    test::WorkspaceFixture fixture;
    std::map<std::string, NextBestAction> actionsByName;
    std::unique_ptr<WorkspaceViewModel> model;

    HostileDuplicates() {
        const std::vector<std::string> names = hostile.names();
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Each name gets contents from a letter of its own, 'a' to 'n' for the 14 names, so
            // that every pair forms a separate duplicate group. With equal contents the files
            // would fall together and some names would have no action built around them.
            const std::string bytes = quorvane::test::patternedContents(static_cast<char>('a' + i), 70000);
            fixture.tree.write("scope/a/" + names[i], bytes);
            fixture.tree.write("scope/b/" + names[i], bytes);
        }
        fixture.tree.write("scope/b/nur-b.txt", "b"); // the two folders differ
        const NativeScanCancellation token;
        const std::string scope = *platform::realPath(fixture.tree.path("scope"));
        ScanSnapshot snapshot = NativeFileScanner::scan(scope, quorvane::test::scanOptions(), token);
        for (const NextBestAction& action : snapshot.actions) {
            // The scan may return actions of other kinds; only exact file duplicates with a target
            // can be assigned to a name.
            if (action.verificationKind != ActionVerificationKind::exactFile || action.targets.empty()) continue;
            const std::string& hint = action.targets.front().pathHint;
            // Both copies of a pair have the same last name, so it does not matter which of them
            // the scan lists first.
            actionsByName[hint.substr(hint.rfind('/') + 1)] = action;
        }
        // Without this check a name for which the scan made no action would simply be missing from
        // the map, and the loops over the map would pass without testing it.
        for (const std::string& name : names) EXPECT_TRUE(actionsByName.count(name)) << "no action for " << name;
        // The snapshot is moved away here, so the actions have to be copied out of it beforehand.
        model = fixture.make(std::move(snapshot));
    }
    // The body of a destructor runs before the members are destroyed, so the workers are joined
    // while the model and the fixture's files still exist.
    ~HostileDuplicates() { BackgroundRun::joinRetiredWorkers(false); }
};

TEST(HostileNames, ActionTitlesBuiltAroundANameShowItAsTextInTheRowTheSheetAndTheCard) {
    HostileDuplicates duplicates;
    const auto panel = deriveCleanupActionsPanel(*duplicates.model, std::nullopt, NumberLocale{",", "."});
    std::vector<NextBestAction> all;
    for (const auto& [name, action] : duplicates.actionsByName) {
        // The stored title keeps the name as it is; only what is shown marks it.
        EXPECT_NE(action.title.find(name), std::string::npos) << action.title;
        // Collects the actions for the combined sheet, which is checked after the loop with all of
        // them at once.
        all.push_back(action);

        const auto row = std::find_if(panel.rows.begin(), panel.rows.end(),
                                      [&](const ActionPanelRow& r) { return r.id == action.id; });
        ASSERT_NE(row, panel.rows.end()) << name;
        EXPECT_EQ(row->title, shownLine(action.title));
        expectShowsName(QString::fromStdString(row->title), name);

        // Built without the optional collaborators, since only the labels of the freshly opened
        // sheet are examined and no plan is carried out.
        ActionPlanSheet sheet(std::make_unique<ActionPlanSheetState>(action, nullptr, nullptr, "/journals",
                                                                     duplicates.model->workerPoster()),
                              nullptr);
        // The title label is not looked up by name: any label with the exact text will do, while
        // every label in the sheet has to be free of bare controls.
        bool titled = false;
        for (const QLabel* label : sheet.findChildren<QLabel*>()) {
            expectNoBareDirectionControls(label->text());
            if (label->text() == shownLineText(action.title)) titled = true;
        }
        EXPECT_TRUE(titled) << "no label shows " << shownLine(action.title);
        expectShowsName(shownLineText(action.title), name);

        // The detail sheet takes any action's title the same way.
        AdvisoryDetailSheet detail(action, nullptr);
        const auto* detailTitle = detail.findChild<QWidget*>(QStringLiteral("advisoryTitle"));
        ASSERT_TRUE(detailTitle);
        // The title is fetched as a plain QWidget, so its accessible name is what can be compared,
        // and that is also the text a screen reader gets.
        EXPECT_EQ(detailTitle->accessibleName(), shownLineText(action.title));
    }

    BatchPlanSheet combined(
        std::make_unique<BatchPlanSheetState>(all, nullptr, nullptr, "/journals", duplicates.model->workerPoster()),
        nullptr);
    const QAbstractItemModel* cards = combined.cardList()->model();
    ASSERT_EQ(cards->rowCount(), int(all.size()));
    for (int row = 0; row < cards->rowCount(); ++row) {
        const std::string& id = combined.content().cards[std::size_t(row)].id;
        // Cards are matched to actions by id, so the check does not depend on the sheet keeping
        // the order of `all`.
        const auto action = std::find_if(all.begin(), all.end(), [&](const NextBestAction& a) { return a.id == id; });
        ASSERT_NE(action, all.end());
        const std::string& hint = action->targets.front().pathHint;
        // The expected name is taken from the target's path, not from the title, so the card is
        // measured against the file itself.
        expectShowsName(cards->data(cards->index(row, 0), Qt::DisplayRole).toString(),
                        hint.substr(hint.rfind('/') + 1));
    }
}

TEST(HostileNames, HeaderShowsTheScopePathAndTheVolumeLabelAsText) {
    HostileTree hostile;
    for (const std::string& hint : hostile.hints()) {
        const std::string name = hint.substr(hint.rfind('/') + 1);
        HeaderBarInput input;
        // Two routes into the header are tested at once: the volume label is given as a bare name,
        // whereas the root name has to be derived from the scope path.
        input.volumeName = name;
        input.scopePath = hint;
        const HeaderBarContent content = deriveHeaderBar(input, "");
        EXPECT_EQ(content.volumeName, shownName(name));
        expectShowsName(QString::fromStdString(content.volumeName), name);
        expectShowsName(QString::fromStdString(content.rootName), name);
    }
}

TEST(HostileNames, ZoomBreadcrumbShowsEveryNameAsText) {
    HostileTree hostile;
    PanelHeaderInput input;
    input.isZoomed = true;
    input.zoomTrail = hostile.names();
    const PanelHeader header = derivePanelHeader(input);
    // Fatal, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(header.breadcrumb.size(), input.zoomTrail.size());
    for (std::size_t i = 0; i < header.breadcrumb.size(); ++i) {
        EXPECT_EQ(header.breadcrumb[i], shownName(input.zoomTrail[i]));
        expectShowsName(QString::fromStdString(header.breadcrumb[i]), input.zoomTrail[i]);
    }
}

TEST(HostileNames, EmptyStateNamesTheScopeAsText) {
    HostileTree hostile;
    for (const std::string& hint : hostile.hints()) {
        const std::string name = hint.substr(hint.rfind('/') + 1);
        expectShowsName(QString::fromStdString(deriveEmptyState(true, name).description), name);
        const std::string gone = goneScopeEmptyState(hint).description;
        // The whole path has to appear here in its displayed form; the check for the name after it
        // adds that no control or break comes along.
        EXPECT_NE(gone.find(shownPath(hint)), std::string::npos) << gone;
        expectShowsName(QString::fromStdString(gone), name);
        // The hint names nothing on disk: "nicht gefunden", with the path as text.
        const std::optional<std::string> problem = scopeProblem(hint);
        ASSERT_TRUE(problem);
        const std::string missing = deriveEmptyState(true, name, problem).description;
        EXPECT_NE(missing.find(shownPath(hint)), std::string::npos) << missing;
        expectShowsName(QString::fromStdString(missing), name);
        // A failure's own words from elsewhere: their direction controls are marks.
        const std::string failed = deriveEmptyState(true, name, "Lesefehler: " + hint).description;
        // Only direction controls are checked, because the hint stands raw inside a longer
        // message; its line breaks are not judged here.
        expectNoBareDirectionControls(QString::fromStdString(failed));
    }
}

TEST(HostileNames, NoticesShowPathsAsTextAndBreakOnlyBetweenTheirOwnLines) {
    HostileTree hostile;
    for (const std::string& hint : hostile.hints()) {
        const std::string name = hint.substr(hint.rfind('/') + 1);
        ScopeBanner banner(ScopeBannerKind::scopeNotice);
        banner.resize(900, 60);

        banner.setMessage(*scopeProblem(hint));
        EXPECT_TRUE(banner.shownMessage().contains(shownPathText(hint))) << banner.shownMessage().toStdString();
        expectShowsName(banner.shownMessage(), name);

        // The start-up notice about interrupted cleanups: three entries, a line each after their count.
        const std::optional<std::string> journal = interruptedCleanupNotice({
            {"j1", hint, hint + ".held", SettledItem::Outcome::heldAside},
            {name, "", "", SettledItem::Outcome::leftAlone},
            {"j3", hint, "", SettledItem::Outcome::restored},
        });
        ASSERT_TRUE(journal);
        banner.setMessage(*journal, name);
        EXPECT_TRUE(banner.shownMessage().contains(shownPathText(hint))) << banner.shownMessage().toStdString();
        // One heading line and three entries make four lines, hence three line feeds. For
        // "zwei\nZeilen.txt" a raw name would add more and fail the count.
        expectShowsName(banner.shownMessage(), name, 3);
        expectShowsName(banner.title(), name);
        // The lines as laid out are checked one by one, because each must have its isolation pairs
        // balanced by itself: a pair split over two lines would leave one open and the next with a
        // stray end.
        for (const QString& line : banner.messageLines()) expectNoBareDirectionControls(line);

        // A message that names the path raw (a desktop failure): nothing in it turns the sentence.
        banner.setMessage("Der Dateimanager konnte " + hint + " nicht zeigen.");
        // The sentence contains the path unprepared, so the banner itself has to deal with the
        // controls. Whether the path's line breaks remain is not tested.
        expectNoBareDirectionControls(banner.shownMessage());
    }
}

TEST(HostileNames, QuickLookShowsTheNameInItsTitleAndSummaryAndTheTextAsText) {
    HostileTree hostile;
    for (const std::string& name : hostile.names()) {
        // The length is given because the contents start with a NUL, which would otherwise end the
        // string at once. These bytes are no text, so the dialog falls back to its summary.
        const std::string path = hostile.tree.write("quick/" + name, std::string("\0\1\2", 3));
        QuickLookDialog dialog(path);
        ASSERT_EQ(dialog.content(), QuickLookDialog::Content::summary) << name;
        // The window shows the name as the helper shows it, "[*]" in it too.
        dialog.winId();
        // winId() forces the native window to be created; before that windowHandle() is null. The
        // handle's title is the one after Qt has treated "[*]" as its modified marker, so a name
        // passed on raw would lose those three characters.
        ASSERT_TRUE(dialog.windowHandle());
        EXPECT_EQ(dialog.windowHandle()->title(), shownNameText(name));
        expectShowsName(dialog.windowHandle()->title(), name);
        ASSERT_GE(dialog.summary().size(), 2);
        EXPECT_EQ(dialog.summary().front(), QStringLiteral("Name: ") + shownNameText(name));
        for (const QString& line : dialog.summary()) expectOnlyOwnLineBreaks(line);
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("quickLookSummary"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The label joins the summary lines with line feeds, so n lines contain n - 1 of them.
        expectShowsName(label->text(), name, dialog.summary().size() - 1);
    }
    // A text file's direction controls are marks; its tabs and lines stay.
    const std::string text = hostile.tree.write("quick/notiz.txt", "eins\n\u202Eenil desrever\n\tzwei\r\n");
    QuickLookDialog preview(text);
    ASSERT_EQ(preview.content(), QuickLookDialog::Content::text);
    // The tab, the line feeds and the carriage return before the last one are contents of the file
    // and stay; only U+202E turns into its mark.
    EXPECT_EQ(preview.text(), QString::fromUtf8("eins\n[U+202E]enil desrever\n\tzwei\r\n"));
    expectNoBareDirectionControls(preview.findChild<QPlainTextEdit*>()->toPlainText());
}

TEST(HostileNames, LineDiffShowsDirectionControlsInLinesAsMarks) {
    HostileTree hostile;
    std::string left = "eins\n\u202Eenil desrever\n\tEinzug\n";
    std::string right = "eins\nanders\n\tEinzug\n";
    // The names go into the left file only, so they reach the result as lines the right file
    // lacks. A name with a line feed becomes two lines of the file, which is fine here because the
    // comparison goes by lines, not names.
    for (const std::string& name : hostile.names()) left += name + "\n";
    const TextDiff::Result result =
        TextDiff::compare(hostile.tree.write("diff/links.txt", left), hostile.tree.write("diff/rechts.txt", right));
    FolderDiffLinesView view;
    view.setLines(result.lines);
    // One block per line of the diff. A U+2029 left raw in a line would open a block of its own,
    // shift all later ones and break this count, which the index in the loop relies on.
    ASSERT_EQ(view.document()->blockCount(), int(result.lines.size()));
    bool reversed = false;
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        const QString block = view.document()->findBlockByNumber(int(i)).text();
        const std::string& line = result.lines[i].text;
        // An empty line is displayed as a single space, so it is compared with that and not with
        // an empty string.
        EXPECT_EQ(block, line.empty() ? QStringLiteral(" ") : shownFileContentText(line));
        expectNoBareDirectionControls(block);
        expectOnlyOwnLineBreaks(block);
        if (block == QStringLiteral("[U+202E]enil desrever")) reversed = true;
    }
    // Proves that the line with the override was among those compared; the loop alone would also
    // pass on a result without it.
    EXPECT_TRUE(reversed);
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("\n\tEinzug\n")));
}

// A view model that asked Ollama at `server` once and has its outcome.
std::unique_ptr<WorkspaceViewModel> askedOllama(const test::WorkspaceFixture& fixture,
                                                const quorvane::test::LoopbackHttpServer& server) {
    // Sets provider and address before asking, then waits until the request has ended in either
    // way. Callers check for themselves whether they got advice or an error.
    auto model = fixture.make();
    model->advisor().selectAIProvider(AIProviderKind::ollama);
    model->advisor().setAIBaseURL(server.baseURL());
    model->requestAIAdvice();
    EXPECT_TRUE(test::waitUntil([&] { return !model->advisor().isRequestingAIAdvice(); }));
    return model;
}

TEST(HostileNames, AIFailureMessageShowsTheProvidersWordsAsText) {
    quorvane::test::LoopbackHttpServer server([](const quorvane::test::LoopbackRequest&) {
        quorvane::test::LoopbackReply reply;
        reply.status = 400;
        reply.body = R"({"message": "Modell \u202Eamme\u2066g fehlt\nzweite Zeile"})";
        return reply;
    });
    test::WorkspaceFixture fixture;
    const auto model = askedOllama(fixture, server);
    const std::optional<std::string>& error = model->advisor().aiErrorMessage();
    ASSERT_TRUE(error);
    // The stored message still has the raw control, which shows that the marks below are put in on
    // display and not by the advisor.
    ASSERT_NE(error->find("\u202E"), std::string::npos) << *error;

    AIAdviceSheet sheet(model->advisor(), model->scanSession(), nullptr);
    const auto* message = sheet.findChild<QLabel*>(QStringLiteral("failureMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), shownMessageText(*error));
    // The line break between the provider's two sentences is kept, unlike one in a file name,
    // because a message may have several lines.
    EXPECT_TRUE(message->text().contains(QStringLiteral("Modell [U+202E]amme[U+2066]g fehlt\nzweite Zeile")));
    expectNoBareDirectionControls(message->text());
}

// The advisor's answer is outside text too: a direction control or an invisible character in it
// shows as its mark, whatever Markdown it stands in.
TEST(HostileNames, AIAnswerShowsControlsAndInvisibleCharactersAsMarks) {
    quorvane::test::LoopbackHttpServer server([](const quorvane::test::LoopbackRequest&) {
        quorvane::test::LoopbackReply reply;
        reply.body = Json{{"message",
                           {{"content", "## Fazit\n**bericht\u202Efdp.exe** pr\u00FCfen\nreport\u200B.pdf "
                                        "\u2764\uFE0F\u200D\U0001F525\n\u202E(http://x)\n`code\u2066`"}}}}
                         .dump();
        return reply;
    });
    test::WorkspaceFixture fixture;
    const auto model = askedOllama(fixture, server);
    ASSERT_TRUE(model->advisor().aiAdvice());

    AIAdviceSheet sheet(model->advisor(), model->scanSession(), nullptr);
    const auto* answer = sheet.findChild<QTextEdit*>(QStringLiteral("answer"));
    ASSERT_TRUE(answer);
    const QString shown = answer->toPlainText();
    EXPECT_EQ(shown, QString::fromUtf8("Fazit\nbericht[U+202E]fdp.exe pr\u00FCfen\nreport[U+200B].pdf "
                                       "\u2764\uFE0F\u200D\U0001F525\n[U+202E](http://x)\ncode[U+2066]"))
        << shown.toStdString();
    expectNoBareDirectionControls(shown);
}

} // namespace
} // namespace quorvane::app
