#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/model/cleanup_risk.h"
#include "engine/support/json.h"

namespace quorvane {

// One key-figure tile. Texts compare by canonical equivalence.
struct KPIValue {
    std::string id;
    std::string label;
    double value = 0;
    std::string unit;
    std::optional<std::string> deltaLabel;
    std::string systemImage;
    std::optional<CleanupRisk> tone;

    static KPIValue fromJson(const Json& json);
    // Throws JsonError when `value` is not finite.
    Json toJson() const;

    bool operator==(const KPIValue& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::KPIValue> {
    std::size_t operator()(const quorvane::KPIValue& value) const;
};
