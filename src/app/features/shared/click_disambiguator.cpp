/*
 * Holds a released click's identifier while a single-shot timer runs: the timeout passes it to the
 * callback, a double click discards it.
 */
#include "app/features/shared/click_disambiguator.h"

namespace quorvane::app {

ClickDisambiguator::ClickDisambiguator(Action onSingleClick) : m_onSingleClick(std::move(onSingleClick)) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { commit(); });
}

void ClickDisambiguator::release(std::optional<std::string> id, int intervalMs) {
    if (m_swallowRelease) {
        m_swallowRelease = false;
        return;
    }
    m_id = std::move(id);
    // A timer already running is left alone; its timeout then finds no identifier and calls
    // nothing.
    if (!m_id) return;
    m_timer.start(intervalMs);
}

void ClickDisambiguator::doubleClick() {
    m_timer.stop();
    m_id.reset();
    m_swallowRelease = true;
}

void ClickDisambiguator::commit() {
    const auto id = std::move(m_id);
    // Moving from an optional leaves it engaged, so it is emptied explicitly.
    m_id.reset();
    if (id && m_onSingleClick) m_onSingleClick(*id);
}

} // namespace quorvane::app
