#pragma once

#include <QWidget>

#include "app/features/workspace/empty_state_content.h"
#include "app/features/workspace/empty_state_layout.h"

class QAbstractButton;

namespace quorvane::app {

class WorkspaceViewModel;

// Fills the visualisation area when there is nothing to draw: either the remembered scope is ready
// to scan ("Scan starten") or there is no data ("Bereich auswählen"). Follows every change of the
// view model; its button calls the view model.
class EmptyTreemapState final : public QWidget {
    Q_OBJECT

public:
    explicit EmptyTreemapState(WorkspaceViewModel& model, QWidget* parent = nullptr);
    ~EmptyTreemapState() override;

    const EmptyStateContent& content() const noexcept { return m_content; }
    const EmptyStateLayout& stateLayout() const noexcept { return m_layout; }
    QAbstractButton* button() const noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class ProminentButton;

    void refresh();
    void relayout();
    void press();

    WorkspaceViewModel& m_model;
    EmptyStateContent m_content;
    EmptyStateLayout m_layout;
    ProminentButton* m_button = nullptr;
};

} // namespace quorvane::app
