#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QTextDocument>
#include <QToolTip>

#include "app/core/shown_text.h"
#include "app/features/cleanup/quick_cleanup_list_model.h"
#include "app/features/cleanup/quick_cleanup_row_content.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/features/workspace/views/action_list_view.h"
#include "mounted_renderer.h"
#include "recording_interaction.h"
#include "support/temp_tree.h"

// Names someone else chose (an unpacked archive, a USB stick) reach every tooltip and label as
// text: markup in them is shown, never loaded, and direction controls in them are shown by marks.
namespace quorvane::app {
namespace {

// Folders whose chain of names spells markup: a picture, a FIFO (opening it would block the test)
// and /dev/zero (loading it would allocate until the process aborts).
struct HostileTree {
    quorvane::test::TempTree tree;
    std::string fifo = tree.path("pipe");
    std::string picture = tree.path("canary.png");

    HostileTree() {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(QString::fromStdString(picture)));
    }

    // The path hints of the hostile items, each below an absolute folder.
    std::vector<std::string> hints() const {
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
        };
    }
};

// The text a tooltip renders: it must be rich text made of escaped plain text, else the raw markup
// of a failing case is not given to a document here (which could load it).
QString renderedToolTip() {
    const QString tip = QToolTip::text();
    if (!tip.startsWith(QStringLiteral("<p style=\"white-space:pre\">"))) {
        ADD_FAILURE() << "tooltip not escaped: " << tip.toStdString();
        return {};
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Every direction control in `shown` is one of the isolation pairs of the helper.
void expectNoBareDirectionControls(const QString& shown) {
    int open = 0;
    for (const QChar c : shown) {
        const char16_t u = c.unicode();
        if (u == 0x2068) ++open;
        if (u == 0x2069) --open;
        EXPECT_GE(open, 0) << shown.toStdString();
        const bool control =
            u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2067);
        EXPECT_FALSE(control) << "bare control U+" << std::hex << int(u) << " in " << shown.toStdString();
    }
    EXPECT_EQ(open, 0) << shown.toStdString();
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
        ASSERT_EQ(m.view->tiles().size(), 1u);
        const auto& tile = m.view->tiles().front();

        auto event = toolTipAt(m.view.get(), (tile.rect.center() + m.view->canvasRect().topLeft()).toPoint());
        QApplication::sendEvent(m.view.get(), &event);
        const QString shown = renderedToolTip();
        EXPECT_TRUE(shown.startsWith(shownPathText(hint) + QString::fromUtf8(" \u00b7 "))) << shown.toStdString();
        expectNoBareDirectionControls(shown);

        ASSERT_FALSE(tile.texts.empty()) << hint;
        EXPECT_EQ(tile.texts.front().text, shownName(file.name)) << hint;
        expectNoBareDirectionControls(QString::fromStdString(tile.texts.front().text));
    }
    QToolTip::hideText();
}

NextBestAction duplicateAction(const std::string& hint) {
    NextBestAction action;
    action.id = "dup";
    action.title = "Doppelte Dateien";
    for (const char* id : {"t1", "t2"}) {
        ActionTarget target;
        target.id = id;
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
        QApplication::processEvents();

        const QRect rect = view.visualRect(model.index(0));
        const QPoint at = ActionRowGeometry::make(row.kind, QRectF(rect)).text.center().toPoint();
        auto event = toolTipAt(view.viewport(), at);
        QApplication::sendEvent(view.viewport(), &event);
        const QString shown = renderedToolTip();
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
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), name);
    box->close();
}

} // namespace
} // namespace quorvane::app
