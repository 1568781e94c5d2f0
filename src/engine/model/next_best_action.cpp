/*
 * Moves a suggested action between memory and JSON and defines when two actions are equal, with a
 * hash to match. Reading and writing use the same keys, so a key changed in one must change in the
 * other. Texts are equal by canonical equivalence, and the hash therefore takes their normalized
 * form. A field added to the struct has to be considered in all four functions.
 */
#include "engine/model/next_best_action.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

// A missing verificationKind stays empty, while the two kept-by amounts fall back to 0; every
// other key is required. The initializers must keep the order in which the struct declares its
// fields, as C++ demands of designated initializers.
NextBestAction NextBestAction::fromJson(const Json& json) {
    return NextBestAction{
        .id = required<std::string>(json, "id"),
        .title = required<std::string>(json, "title"),
        .summary = required<std::string>(json, "summary"),
        .method = required<std::string>(json, "method"),
        .risk = required<CleanupRisk>(json, "risk"),
        .savingsLowerBoundBytes = required<std::int64_t>(json, "savingsLowerBoundBytes"),
        .savingsExpectedBytes = required<std::int64_t>(json, "savingsExpectedBytes"),
        .savingsUpperBoundBytes = required<std::int64_t>(json, "savingsUpperBoundBytes"),
        .savingsBasis = required<SavingsBasis>(json, "savingsBasis"),
        .affectedItems = required<std::int64_t>(json, "affectedItems"),
        .systemImage = required<std::string>(json, "systemImage"),
        .steps = required<std::vector<ActionPlanStep>>(json, "steps"),
        .targets = required<std::vector<ActionTarget>>(json, "targets"),
        .verificationKind = optional<ActionVerificationKind>(json, "verificationKind"),
        .keptByLinksBytes = optional<std::int64_t>(json, "savingsKeptByLinksBytes").value_or(0),
        .keptBySharedBlocksBytes = optional<std::int64_t>(json, "savingsKeptBySharedBlocksBytes").value_or(0),
    };
}

Json NextBestAction::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "title", title);
    put(json, "summary", summary);
    put(json, "method", method);
    put(json, "risk", risk);
    put(json, "savingsLowerBoundBytes", savingsLowerBoundBytes);
    put(json, "savingsExpectedBytes", savingsExpectedBytes);
    put(json, "savingsUpperBoundBytes", savingsUpperBoundBytes);
    put(json, "savingsBasis", savingsBasis);
    put(json, "affectedItems", affectedItems);
    put(json, "systemImage", systemImage);
    put(json, "steps", steps);
    put(json, "targets", targets);
    putOptional(json, "verificationKind", verificationKind);
    // Zero is left out, and fromJson turns the missing key back into 0, so an action with nothing
    // kept back still gets the same amount after a round trip.
    if (keptByLinksBytes > 0) put(json, "savingsKeptByLinksBytes", keptByLinksBytes);
    if (keptBySharedBlocksBytes > 0) put(json, "savingsKeptBySharedBlocksBytes", keptBySharedBlocksBytes);
    return json;
}

// Numbers and enums compare exactly, and an action without a verificationKind equals only another
// without one.
bool NextBestAction::operator==(const NextBestAction& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(title, other.title) && equal(summary, other.summary) &&
           equal(method, other.method) && risk == other.risk &&
           savingsLowerBoundBytes == other.savingsLowerBoundBytes &&
           savingsExpectedBytes == other.savingsExpectedBytes &&
           savingsUpperBoundBytes == other.savingsUpperBoundBytes && savingsBasis == other.savingsBasis &&
           affectedItems == other.affectedItems && equal(systemImage, other.systemImage) && steps == other.steps &&
           targets == other.targets && verificationKind == other.verificationKind &&
           keptByLinksBytes == other.keptByLinksBytes && keptBySharedBlocksBytes == other.keptBySharedBlocksBytes;
}

} // namespace quorvane

// Not noexcept, because ofCanonicalText makes no such promise: it has to build the normalized
// text.
std::size_t std::hash<quorvane::NextBestAction>::operator()(const quorvane::NextBestAction& value) const {
    using namespace quorvane;
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.title));
    combine(seed, ofCanonicalText(value.summary));
    combine(seed, ofCanonicalText(value.method));
    combine(seed, ofEnum(value.risk));
    combine(seed, std::hash<std::int64_t>{}(value.savingsLowerBoundBytes));
    combine(seed, std::hash<std::int64_t>{}(value.savingsExpectedBytes));
    combine(seed, std::hash<std::int64_t>{}(value.savingsUpperBoundBytes));
    combine(seed, ofEnum(value.savingsBasis));
    combine(seed, std::hash<std::int64_t>{}(value.affectedItems));
    combine(seed, ofCanonicalText(value.systemImage));
    // Each list mixes in its length first, so two steps with no target feed the hash differently
    // from one step with one target.
    combineList(seed, value.steps, std::hash<ActionPlanStep>{});
    combineList(seed, value.targets, std::hash<ActionTarget>{});
    // The lambda fixes the enum type; the bare template name ofEnum could not be passed.
    combineOptional(seed, value.verificationKind, [](ActionVerificationKind k) { return ofEnum(k); });
    combine(seed, std::hash<std::int64_t>{}(value.keptByLinksBytes));
    combine(seed, std::hash<std::int64_t>{}(value.keptBySharedBlocksBytes));
    return seed;
}
