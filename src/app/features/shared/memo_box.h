#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace quorvane::app {

// A renderer's layout cache: one value and the key it was computed under. Hover and selection
// repaint many times a second; they cost a key comparison here instead of a layout. Main thread only.
template <typename T>
class MemoBox {
public:
    // The stored value when its key equals `key` exactly, else compute's result, stored under `key`.
    template <typename Compute>
    const T& value(const std::string& key, Compute&& compute) {
        if (m_key && m_value && *m_key == key) return *m_value;
        m_value.reset();
        m_key = key;
        m_value.emplace(std::forward<Compute>(compute)());
        ++m_computations;
        return *m_value;
    }

    // The value stored last, if any, without computing.
    const T* current() const noexcept { return m_value ? &*m_value : nullptr; }
    // How often compute ran: lets tests and the benchmark prove that a repaint reused the layout.
    std::size_t computations() const noexcept { return m_computations; }

private:
    std::optional<std::string> m_key;
    std::optional<T> m_value;
    std::size_t m_computations = 0;
};

} // namespace quorvane::app
