/*
 * Holds what the comparison and folder diff views show. Each setter stores before it emits, so a
 * directly connected slot already reads the new value. The folder diff also has a shared copy,
 * dropped on assignment and made again on request.
 */
#include "app/state/comparison_session.h"

namespace quorvane::app {

void ComparisonSession::setComparison(std::optional<PathComparisonResult> value) {
    m_comparison = std::move(value);
    emit comparisonChanged();
}
void ComparisonSession::setIsComparing(bool value) {
    m_isComparing = value;
    emit comparisonChanged();
}
void ComparisonSession::setComparisonProgressLabel(std::optional<std::string> value) {
    m_comparisonProgressLabel = std::move(value);
    emit comparisonChanged();
}
void ComparisonSession::setIsComparisonPresented(bool value) {
    m_isComparisonPresented = value;
    emit presentationChanged();
}

void ComparisonSession::setFolderDiff(std::optional<FolderDiffResult> value) {
    m_folderDiff = std::move(value);
    // Dropped before the signal, so a slot asking at once gets the new result; holders of the old
    // copy keep it alive.
    m_sharedFolderDiff.reset();
    ++m_folderDiffRevision;
    emit folderDiffChanged();
}

std::shared_ptr<const FolderDiffResult> ComparisonSession::sharedFolderDiff() const {
    if (!m_folderDiff) return nullptr;
    // Filled without a lock, so calls must not overlap on several threads.
    if (!m_sharedFolderDiff) m_sharedFolderDiff = std::make_shared<const FolderDiffResult>(*m_folderDiff);
    return m_sharedFolderDiff;
}
void ComparisonSession::setIsDiffing(bool value) {
    m_isDiffing = value;
    emit folderDiffChanged();
}
void ComparisonSession::setDiffProgressLabel(std::optional<std::string> value) {
    m_diffProgressLabel = std::move(value);
    emit folderDiffChanged();
}
void ComparisonSession::setIsFolderDiffPresented(bool value) {
    m_isFolderDiffPresented = value;
    emit presentationChanged();
}

} // namespace quorvane::app
