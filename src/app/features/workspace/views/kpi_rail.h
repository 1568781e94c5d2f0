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
    void resizeEvent(QResizeEvent* event) override;

private:
    KPITileLayout layout() const;
    void updateToolTip();

    KPIValue m_kpi;
    bool m_compact = false;
};

// One of the scan's notes below the figures: a symbol beside the note's text, wrapped to the
// card's width, on a tile's fill. The text is plain, never markup.
class KPINoteView final : public QWidget {
    Q_OBJECT

public:
    explicit KPINoteView(std::string text, AnalysisNoteKind kind, QWidget* parent = nullptr);

    void setText(std::string text, AnalysisNoteKind kind);
    AnalysisNoteKind kind() const noexcept { return m_kind; }
    const std::string& text() const noexcept { return m_text; }
    // The height the text takes wrapped to `textWidth`.
    static double textHeight(const std::string& text, double textWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_text;
    AnalysisNoteKind m_kind = AnalysisNoteKind::limit;
};

// The card of key figures beside the treemap: a header row, one KPIView per figure of the snapshot
// (tiles kept across snapshots by their id) and the AI advisor's status row with its settings
// button; below the figures, the scan's notes (a limit that cut an analysis short, a display-only
// scan, the checksum cache), which scroll with them. Rebuilt on every change of the view model;
// writes only isAISettingsPresented.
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
    // The notes in the snapshot's order, and their title ("Hinweise zum Scan"), hidden without notes.
    std::vector<KPINoteView*> notes() const { return m_notes; }
    QWidget* notesTitle() const noexcept { return m_notesTitle; }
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
    std::vector<KPINoteView*> m_notes;
    QWidget* m_notesTitle = nullptr;
    // The tiles sit in a scroll area that scrolls only when a short window leaves no room for them.
    QScrollArea* m_tileArea = nullptr;
    QWidget* m_tileContent = nullptr;
    QAbstractButton* m_settingsButton = nullptr;
    KPIRailLayout m_layout;
    std::string m_providerStatus;
    AIProviderKind m_provider = AIProviderKind::disabled;
};

} // namespace quorvane::app
