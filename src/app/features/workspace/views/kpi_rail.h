#pragma once

#include <map>
#include <string>

#include <QWidget>

#include "app/features/workspace/kpi_rail_content.h"
#include "engine/model/kpi_value.h"

class QAbstractButton;
class QScrollArea;

namespace quorvane::app {

class WorkspaceViewModel;

// One key figure: a toned icon tile beside its label, value and unit, and the optional delta line.
class KPIView final : public QWidget {
    Q_OBJECT

public:
    explicit KPIView(KPIValue kpi, QWidget* parent = nullptr);

    void setKPI(KPIValue kpi);
    const KPIValue& kpi() const noexcept { return m_kpi; }
    // The one-row tile of a short window (see KPITileLayout::makeCompact).
    void setCompact(bool compact);
    bool isCompact() const noexcept { return m_compact; }
    // The value as shown, in the user's number locale.
    QString valueText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KPITileLayout layout() const;
    void updateToolTip();

    KPIValue m_kpi;
    bool m_compact = false;
};

// The card of key figures beside the treemap: a header row, one KPIView per figure of the snapshot
// (tiles kept across snapshots by their id) and the AI advisor's status row with its settings
// button. Rebuilt on every change of the view model; writes only isAISettingsPresented.
class KPIRail final : public QWidget {
    Q_OBJECT

public:
    explicit KPIRail(WorkspaceViewModel& model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height the card takes in a row `room` high: all of it when it fits (compact tiles if
    // need be), else `room`, its tiles scrolling.
    int heightForRoom(int width, int room) const;

    // The tiles in list order.
    std::vector<KPIView*> tiles() const;
    QAbstractButton* settingsButton() const noexcept { return m_settingsButton; }
    const KPIRailLayout& railLayout() const noexcept { return m_layout; }
    // The provider row's status text as shown.
    QString providerText() const { return QString::fromStdString(m_providerStatus); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void relayout();
    KPIRailLayout layoutFor(double width, double maxHeight) const;

    WorkspaceViewModel& m_model;
    std::map<std::string, KPIView*> m_tilesByID;
    std::vector<KPIView*> m_order;
    // The tiles sit in a scroll area that scrolls only when a short window leaves no room for them.
    QScrollArea* m_tileArea = nullptr;
    QWidget* m_tileContent = nullptr;
    QAbstractButton* m_settingsButton = nullptr;
    KPIRailLayout m_layout;
    std::string m_providerStatus;
    AIProviderKind m_provider = AIProviderKind::disabled;
};

} // namespace quorvane::app
