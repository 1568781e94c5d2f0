#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "app/features/shared/views/painting.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app/features/workspace/cleanup_header_layout.h"

namespace quorvane::app {

class ActionListModel;
class ActionListView;
class SheetButton;
class WorkspaceViewModel;

// Coalesces the refresh requests of one event-loop turn into one refresh, run queued.
class QueuedRefresh final : public QObject {
public:
    QueuedRefresh(QObject* parent, std::function<void()> refresh);
    void request();
    bool isPending() const noexcept { return m_pending; }

private:
    std::function<void()> m_refresh;
    bool m_pending = false;
};

// The left card of the band: the executable actions of the snapshot in two sections with their
// selection, or the status view. Every control writes the view model; nothing here prepares,
// executes or deletes: each cleanup runs in a plan sheet the window opens.
class CleanupActionsPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeaderHeight = 49;

    CleanupActionsPanel(WorkspaceViewModel& model, QWidget* parent = nullptr);

    const CleanupActionsPanelContent& content() const noexcept { return m_content; }
    ActionListView* list() const noexcept { return m_list; }
    ActionListModel* listModel() const noexcept { return m_listModel; }
    SheetButton* allButton() const noexcept { return m_all; }
    SheetButton* noneButton() const noexcept { return m_none; }
    SheetButton* duplicatesButton() const noexcept { return m_duplicates; }
    SheetButton* planButton() const noexcept { return m_plan; }
    // Re-derives at once (the queued refresh runs this).
    void refresh();
    // Brings the selection's parts up to date at once; the actions are as last derived.
    void refreshSelection();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void onProgress();
    void applyContent();

    WorkspaceViewModel& m_model;
    CleanupActionsPanelContent m_content;
    ActionListModel* m_listModel = nullptr;
    ActionListView* m_list = nullptr;
    SheetButton* m_all = nullptr;
    SheetButton* m_none = nullptr;
    SheetButton* m_duplicates = nullptr;
    SheetButton* m_plan = nullptr;
    CleanupHeaderLayout m_header;
    QString m_duplicatesTitle;
    QSize m_duplicatesFullSize;
    QSize m_duplicatesSymbolSize;
    QRectF m_summaryBox;
    QRectF m_titleBox;
    BusySpinner m_spinner{this};
    QueuedRefresh* m_refresh = nullptr;
    // A selection change alone needs no new derivation of the rows.
    bool m_selectionOnly = true;
};

// The right card of the band: the advisories, the AI advisor button and the settings gear.
class AdvisoryInsightsPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeaderHeight = 49;

    AdvisoryInsightsPanel(WorkspaceViewModel& model, QWidget* parent = nullptr);

    const AdvisoryPanelContent& content() const noexcept { return m_content; }
    ActionListView* list() const noexcept { return m_list; }
    ActionListModel* listModel() const noexcept { return m_listModel; }
    SheetButton* adviceButton() const noexcept { return m_advice; }
    SheetButton* settingsButton() const noexcept { return m_settings; }
    void refresh();

signals:
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    bool includesColdData() const;

    WorkspaceViewModel& m_model;
    AdvisoryPanelContent m_content;
    ActionListModel* m_listModel = nullptr;
    ActionListView* m_list = nullptr;
    SheetButton* m_advice = nullptr;
    SheetButton* m_settings = nullptr;
    QRectF m_titleBox;
    QueuedRefresh* m_refresh = nullptr;
};

// The band at the foot of the window: the cleanup card taking the width left, 14 apart from the
// advisories card, 390 wide.
class NextBestActionsPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 238;
    static constexpr int kAdvisoryWidth = 390;
    static constexpr int kSpacing = 14;

    NextBestActionsPanel(WorkspaceViewModel& model, QWidget* parent = nullptr);

    CleanupActionsPanel* cleanupPanel() const noexcept { return m_cleanup; }
    AdvisoryInsightsPanel* advisoryPanel() const noexcept { return m_advisory; }

signals:
    // The gear of the advisories card: the application's Settings window.
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CleanupActionsPanel* m_cleanup = nullptr;
    AdvisoryInsightsPanel* m_advisory = nullptr;
};

} // namespace quorvane::app
