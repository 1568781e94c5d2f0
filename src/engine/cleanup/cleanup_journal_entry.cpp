/*
 * Converts a journal entry to and from JSON and defines its equality and hash. Both paths go
 * through the journalpath helpers, because a path need not be valid UTF-8; the other fields use
 * the plain JSON helpers. Reading, writing, equality and hash cover the same six fields, so a new
 * field has to be added to all four.
 */
#include "engine/cleanup/cleanup_journal_entry.h"

#include "engine/cleanup/journal_path.h"
#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

CleanupJournalEntry CleanupJournalEntry::fromJson(const Json& json) {
    return CleanupJournalEntry{
        .id = required<std::string>(json, "id"),
        .originalPath = journalpath::required(json, "originalPath"),
        .trashedPath = journalpath::optional(json, "trashedPath"),
        .symbolicLinkCreated = required<bool>(json, "symbolicLinkCreated"),
        .errorMessage = optional<std::string>(json, "errorMessage"),
        .keptOtherFileSystems = optional<std::int64_t>(json, "keptOtherFileSystems"),
    };
}

Json CleanupJournalEntry::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    journalpath::put(json, "originalPath", originalPath);
    journalpath::putOptional(json, "trashedPath", trashedPath);
    put(json, "symbolicLinkCreated", symbolicLinkCreated);
    putOptional(json, "errorMessage", errorMessage);
    putOptional(json, "keptOtherFileSystems", keptOtherFileSystems);
    return json;
}

bool CleanupJournalEntry::operator==(const CleanupJournalEntry& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(originalPath, other.originalPath) && equal(trashedPath, other.trashedPath) &&
           symbolicLinkCreated == other.symbolicLinkCreated && equal(errorMessage, other.errorMessage) &&
           keptOtherFileSystems == other.keptOtherFileSystems;
}

} // namespace quorvane

// Equal entries must hash alike: two texts that modeltext::equal takes as the same must also give
// the same ofCanonicalText value. Hashing the raw bytes here instead could separate entries that
// operator== calls equal.
std::size_t std::hash<quorvane::CleanupJournalEntry>::operator()(const quorvane::CleanupJournalEntry& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.originalPath));
    combineOptional(seed, value.trashedPath, ofCanonicalText);
    combine(seed, std::hash<bool>{}(value.symbolicLinkCreated));
    combineOptional(seed, value.errorMessage, ofCanonicalText);
    combineOptional(seed, value.keptOtherFileSystems, std::hash<std::int64_t>{});
    return seed;
}
