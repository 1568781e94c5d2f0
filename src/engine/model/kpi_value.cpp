/*
 * Converts a key-figure tile to and from JSON and defines its equality and hash. The two must stay
 * paired: texts that compare equal in different encodings have to hash alike, so the hash
 * normalizes each text first.
 */
#include "engine/model/kpi_value.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

// deltaLabel and tone may be missing and stay empty optionals; the other keys are required.
KPIValue KPIValue::fromJson(const Json& json) {
    return KPIValue{
        .id = required<std::string>(json, "id"),
        .label = required<std::string>(json, "label"),
        .value = required<double>(json, "value"),
        .unit = required<std::string>(json, "unit"),
        .deltaLabel = optional<std::string>(json, "deltaLabel"),
        .systemImage = required<std::string>(json, "systemImage"),
        .tone = optional<CleanupRisk>(json, "tone"),
    };
}

Json KPIValue::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "label", label);
    put(json, "value", value);
    put(json, "unit", unit);
    putOptional(json, "deltaLabel", deltaLabel);
    put(json, "systemImage", systemImage);
    putOptional(json, "tone", tone);
    return json;
}

// An "é" stored as one code point equals "e" followed by a combining accent; a plain string
// comparison would part them.
bool KPIValue::operator==(const KPIValue& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(label, other.label) && value == other.value && equal(unit, other.unit) &&
           equal(deltaLabel, other.deltaLabel) && equal(systemImage, other.systemImage) && tone == other.tone;
}

} // namespace quorvane

std::size_t std::hash<quorvane::KPIValue>::operator()(const quorvane::KPIValue& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.label));
    combine(seed, ofDouble(value.value));
    combine(seed, ofCanonicalText(value.unit));
    combineOptional(seed, value.deltaLabel, ofCanonicalText);
    combine(seed, ofCanonicalText(value.systemImage));
    // A lambda is needed because ofEnum is a template, and its bare name gives combineOptional no
    // type to deduce.
    combineOptional(seed, value.tone, [](quorvane::CleanupRisk r) { return ofEnum(r); });
    return seed;
}
