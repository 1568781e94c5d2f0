/*
 * Derives from a plan's confirmation what running the plan does, and gives the plan its JSON form,
 * equality and hash. The queries at the top rest on emptiesTrash, which runEffect asks first
 * before it falls back to the trash role and the verification kind. JSON, equality and hash leave
 * the confirmation out, so two plans can compare equal while only one of them has anything to
 * answer those queries from.
 */
#include "engine/cleanup/prepared_cleanup_plan.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"
#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane {

// True only when the trash's contents are present as well as the role, which is what lets
// trashItemCount and emptiesTrashInPart dereference both optionals once this has answered true.
bool PreparedCleanupPlan::emptiesTrash() const noexcept {
    return confirmation && confirmation->trashRole == TrashRole::emptied && confirmation->trash.has_value();
}

std::size_t PreparedCleanupPlan::trashItemCount() const noexcept {
    return emptiesTrash() ? confirmation->trash->items.size() : 0;
}

bool PreparedCleanupPlan::emptiesTrashInPart() const noexcept {
    return emptiesTrash() && !confirmation->trash->listedWhole;
}

CleanupRunEffect PreparedCleanupPlan::runEffect() const noexcept {
    using Kind = CleanupRunEffect::Kind;
    if (emptiesTrash()) {
        // A listing that stopped at its bound after 500 items gives trashItems 500 and inPart
        // true.
        return {.kind = Kind::trashEmptied, .trashItems = trashItemCount(), .inPart = emptiesTrashInPart()};
    }
    // Asked before the verification kind, because a folder that holds a trash is a reclaimable
    // folder too and would otherwise be reported as folderLeaves.
    if (confirmation && confirmation->trashRole != TrashRole::none) return {.kind = Kind::holdsTrash};
    if (verificationKind == CleanupVerificationKind::reclaimableDirectory) return {.kind = Kind::folderLeaves};
    return {.kind = Kind::copiesLeave};
}

std::vector<std::string> PreparedCleanupPlan::staysNotices() const {
    std::vector<std::string> out;
    // Without a confirmation there is no list of folders to report, so the result is empty.
    if (!confirmation) return out;
    for (const std::string& folder : confirmation->otherFileSystems) {
        out.push_back(QVStrings::format("cleanup.stays.other_file_system",
                                        "„%@“ bleibt auf einem anderen Dateisystem und wird nicht entfernt.",
                                        {text::shownPath(folder)}));
    }
    return out;
}

PreparedCleanupPlan PreparedCleanupPlan::fromJson(const Json& json) {
    // The confirmation is not named here and keeps its default of nullopt, so a plan read back
    // holds none of the identities that an execution checks against.
    return PreparedCleanupPlan{
        .id = required<std::string>(json, "id"),
        .actionID = required<std::string>(json, "actionID"),
        .preparedAt = required<Timestamp>(json, "preparedAt"),
        .verificationKind = required<CleanupVerificationKind>(json, "verificationKind"),
        .canonicalTargetID = required<std::string>(json, "canonicalTargetID"),
        .canonicalPath = required<std::string>(json, "canonicalPath"),
        .verificationFingerprint = required<std::string>(json, "verificationFingerprint"),
        .operations = required<std::vector<PreparedCleanupOperation>>(json, "operations"),
    };
}

Json PreparedCleanupPlan::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "actionID", actionID);
    put(json, "preparedAt", preparedAt);
    put(json, "verificationKind", verificationKind);
    put(json, "canonicalTargetID", canonicalTargetID);
    put(json, "canonicalPath", canonicalPath);
    put(json, "verificationFingerprint", verificationFingerprint);
    put(json, "operations", operations);
    return json;
}

bool PreparedCleanupPlan::operator==(const PreparedCleanupPlan& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(actionID, other.actionID) && preparedAt == other.preparedAt &&
           verificationKind == other.verificationKind && equal(canonicalTargetID, other.canonicalTargetID) &&
           equal(canonicalPath, other.canonicalPath) && equal(verificationFingerprint, other.verificationFingerprint) &&
           operations == other.operations;
}

} // namespace quorvane

std::size_t std::hash<quorvane::PreparedCleanupPlan>::operator()(const quorvane::PreparedCleanupPlan& value) const {
    using namespace quorvane::modelhash;
    // Takes in the same eight fields that equality compares. The confirmation has to stay out:
    // equal plans may differ in it, and equal values must hash alike.
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.actionID));
    combine(seed, ofTimestamp(value.preparedAt));
    combine(seed, ofEnum(value.verificationKind));
    combine(seed, ofCanonicalText(value.canonicalTargetID));
    combine(seed, ofCanonicalText(value.canonicalPath));
    combine(seed, ofCanonicalText(value.verificationFingerprint));
    combineList(seed, value.operations, std::hash<quorvane::PreparedCleanupOperation>{});
    return seed;
}
