#include "engine/cleanup/cleanup_execution_journal.h"

#include "engine/cleanup/journal_path.h"
#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"
#include "engine/support/uuid.h"

namespace quorvane {

CleanupExecutionJournal CleanupExecutionJournal::fromJson(const Json& json) {
    return CleanupExecutionJournal{
        .id = required<std::string>(json, "id"),
        .actionID = required<std::string>(json, "actionID"),
        .planID = required<std::string>(json, "planID"),
        .method = required<CleanupExecutionMethod>(json, "method"),
        .canonicalPath = journalpath::required(json, "canonicalPath"),
        .startedAt = required<Timestamp>(json, "startedAt"),
        .completedAt = optional<Timestamp>(json, "completedAt"),
        .status = required<CleanupExecutionStatus>(json, "status"),
        .entries = required<std::vector<CleanupJournalEntry>>(json, "entries"),
    };
}

Json CleanupExecutionJournal::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "actionID", actionID);
    put(json, "planID", planID);
    put(json, "method", method);
    journalpath::put(json, "canonicalPath", canonicalPath);
    put(json, "startedAt", startedAt);
    putOptional(json, "completedAt", completedAt);
    put(json, "status", status);
    put(json, "entries", entries);
    return json;
}

bool CleanupExecutionJournal::operator==(const CleanupExecutionJournal& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(actionID, other.actionID) && equal(planID, other.planID) &&
           method == other.method && equal(canonicalPath, other.canonicalPath) && startedAt == other.startedAt &&
           completedAt == other.completedAt && status == other.status && entries == other.entries;
}

std::string newCleanupJournalID() { return "cleanup-" + randomUUID(); }

std::string journalFileName(const CleanupExecutionJournal& journal) { return journal.id + ".json"; }

std::string encodeJournal(const CleanupExecutionJournal& journal) {
    const std::string text = journal.toJson().dump(2, ' ', false, Json::error_handler_t::replace);
    // Outside strings a JSON text holds no "/", so escaping every one escapes exactly those in texts.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace quorvane

std::size_t
std::hash<quorvane::CleanupExecutionJournal>::operator()(const quorvane::CleanupExecutionJournal& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.actionID));
    combine(seed, ofCanonicalText(value.planID));
    combine(seed, ofEnum(value.method));
    combine(seed, ofCanonicalText(value.canonicalPath));
    combine(seed, ofTimestamp(value.startedAt));
    combineOptional(seed, value.completedAt, ofTimestamp);
    combine(seed, ofEnum(value.status));
    combineList(seed, value.entries, std::hash<quorvane::CleanupJournalEntry>{});
    return seed;
}
