#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "engine/compare/folder_diff_result.h"
#include "engine/compare/path_comparison_result.h"

namespace quorvane::app {

// The comparison concern: the two-scope comparison and the folder diff, their running state,
// progress texts, results and sheets. Every assignment stores the value and emits its signal, also
// when the value is unchanged. The runs (which share one slot) are started by the workspace view
// model, since their failures are reported in the scan session's and the scope's banners.
class ComparisonSession final : public QObject {
    Q_OBJECT

public:
    explicit ComparisonSession(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<PathComparisonResult>& comparison() const noexcept { return m_comparison; }
    void setComparison(std::optional<PathComparisonResult> value);
    bool isComparing() const noexcept { return m_isComparing; }
    void setIsComparing(bool value);
    const std::optional<std::string>& comparisonProgressLabel() const noexcept { return m_comparisonProgressLabel; }
    void setComparisonProgressLabel(std::optional<std::string> value);
    bool isComparisonPresented() const noexcept { return m_isComparisonPresented; }
    void setIsComparisonPresented(bool value);

    const std::optional<FolderDiffResult>& folderDiff() const noexcept { return m_folderDiff; }
    void setFolderDiff(std::optional<FolderDiffResult> value);
    // Raised by every setFolderDiff: a view keyed by it rebuilds only for a newly assigned result.
    std::uint64_t folderDiffRevision() const noexcept { return m_folderDiffRevision; }
    // The current result as one shared, immutable copy, made once per revision; null without one.
    std::shared_ptr<const FolderDiffResult> sharedFolderDiff() const;
    bool isDiffing() const noexcept { return m_isDiffing; }
    void setIsDiffing(bool value);
    const std::optional<std::string>& diffProgressLabel() const noexcept { return m_diffProgressLabel; }
    void setDiffProgressLabel(std::optional<std::string> value);
    bool isFolderDiffPresented() const noexcept { return m_isFolderDiffPresented; }
    void setIsFolderDiffPresented(bool value);

signals:
    // The comparison's result, running state or progress text was assigned.
    void comparisonChanged();
    // The folder diff's result, running state or progress text was assigned.
    void folderDiffChanged();
    // The comparison's or the folder diff's sheet flag was assigned.
    void presentationChanged();

private:
    std::optional<PathComparisonResult> m_comparison;
    bool m_isComparing = false;
    std::optional<std::string> m_comparisonProgressLabel;
    bool m_isComparisonPresented = false;
    std::optional<FolderDiffResult> m_folderDiff;
    std::uint64_t m_folderDiffRevision = 0;
    mutable std::shared_ptr<const FolderDiffResult> m_sharedFolderDiff;
    bool m_isDiffing = false;
    std::optional<std::string> m_diffProgressLabel;
    bool m_isFolderDiffPresented = false;
};

} // namespace quorvane::app
