#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/header_bar_layout.h"
#include "app/features/workspace/views/window_decor_views.h"

class QAbstractButton;
class QMenu;

namespace quorvane::app {

class SettingsStore;
class WorkspaceViewModel;

namespace header_detail {
class ScopeButton;
class ChooseButton;
class SmallButton;
class StatusCapsule;
} // namespace header_detail

// The 72-high bar at the top of the workspace: the scope being analysed and its scan state, and the
// controls that work on whole scopes. Everything it shows is derived afresh from the view model and
// "appearanceMode" on every change of either; every press is a call into the view model, except the
// appearance menu, which writes "appearanceMode" itself. Ctrl+O in the window presses the scope
// button; folders and files dropped onto the scope button become the scope.
class HeaderBar final : public QWidget {
    Q_OBJECT

public:
    HeaderBar(WorkspaceViewModel& model, std::shared_ptr<SettingsStore> settings, QWidget* parent = nullptr);
    // The scan sweep's clock (the wall clock by default); snapshots and tests fix it.
    void setDecorClock(const DecorClock& clock);
    ~HeaderBar() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the bar shows now.
    const HeaderBarContent& content() const noexcept { return m_content; }
    const HeaderBarLayout& barLayout() const noexcept { return m_layout; }
    // The fraction the progress bar is drawn at now; it follows a change of the scan's over 0.25 s.
    std::optional<double> shownProgressFraction() const;
    // The appearance button's menu; its three items follow every change.
    QMenu* appearanceMenu() const noexcept { return m_appearanceMenu; }
    // The "…" button of a narrow bar and its menu: one entry per folded control, filled as it opens.
    QAbstractButton* overflowButton() const noexcept;
    QMenu* overflowMenu() const noexcept { return m_overflowMenu; }
    // The menu's entries for the bar as laid out now (what opening it shows).
    void fillOverflowMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void relayout();
    HeaderBarMeasures measure() const;
    void pressScan();
    void pressCompare();
    void pressAI();
    void showAppearanceMenu();
    void showOverflowMenu();
    void updateAppearanceMenu();

    WorkspaceViewModel& m_model;
    std::shared_ptr<SettingsStore> m_settings;
    HeaderBarContent m_content;
    HeaderBarLayout m_layout;

    header_detail::ScopeButton* m_scope = nullptr;
    header_detail::ChooseButton* m_choose = nullptr;
    header_detail::SmallButton* m_compare = nullptr;
    header_detail::SmallButton* m_diff = nullptr;
    header_detail::StatusCapsule* m_capsule = nullptr;
    header_detail::SmallButton* m_ai = nullptr;
    header_detail::SmallButton* m_appearance = nullptr;
    header_detail::SmallButton* m_kpi = nullptr;
    header_detail::SmallButton* m_overflow = nullptr;
    QMenu* m_appearanceMenu = nullptr;
    QMenu* m_overflowMenu = nullptr;
};

} // namespace quorvane::app
