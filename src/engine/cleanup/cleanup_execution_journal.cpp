/*
 * Turns cleanup journals into JSON and back, and compares, hashes and names them. A journal goes
 * through toJson and then encodeJournal to become the file's text, while fromJson rebuilds it from
 * parsed JSON. Reading and writing must use the same keys, and equality and hashing must agree on
 * which fields count.
 */
#include "engine/cleanup/cleanup_execution_journal.h"

#include "engine/cleanup/journal_path.h"
#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"
#include "engine/support/uuid.h"

namespace quorvane {

HeldAsideItem HeldAsideItem::fromJson(const Json& json) {
    return HeldAsideItem{
        .id = required<std::string>(json, "id"),
        .originalPath = journalpath::required(json, "originalPath"),
        .heldAsidePath = journalpath::required(json, "heldAsidePath"),
        .device = required<std::int64_t>(json, "device"),
        .inode = required<std::int64_t>(json, "inode"),
        .type = optional<std::string>(json, "type"),
    };
}

Json HeldAsideItem::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    // Paths go through journalpath rather than the plain put: the dump in encodeJournal replaces
    // invalid UTF-8, so a path with such bytes could not be found again from its text alone.
    journalpath::put(json, "originalPath", originalPath);
    journalpath::put(json, "heldAsidePath", heldAsidePath);
    put(json, "device", device);
    put(json, "inode", inode);
    putOptional(json, "type", type);
    return json;
}

namespace {

// The mark's three keys stand together: an id without the others is no journal a run wrote.
std::optional<CleanupBatchRunMark> batchRunOf(const Json& json) {
    // The id alone decides whether there is a mark. Without it the other two keys are not looked
    // at, and with it both are read as required.
    std::optional<std::string> id = optional<std::string>(json, "batchRunID");
    if (!id) {
        return std::nullopt;
    }
    return CleanupBatchRunMark{.id = std::move(*id),
                               .items = required<std::int64_t>(json, "batchItems"),
                               .copies = required<bool>(json, "batchCopies")};
}

} // namespace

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
        .heldAside = optional<HeldAsideItem>(json, "heldAside"),
        .batchRun = batchRunOf(json),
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
    putOptional(json, "heldAside", heldAside);
    // The mark is written flat, as three keys of the journal itself and not as a nested object;
    // batchRunOf reads them back under the same names.
    if (batchRun) {
        put(json, "batchRunID", batchRun->id);
        put(json, "batchItems", batchRun->items);
        put(json, "batchCopies", batchRun->copies);
    }
    return json;
}

// The journal's own texts compare through modeltext::equal, but heldAside uses its defaulted
// comparison, so its paths must match byte for byte.
bool CleanupExecutionJournal::operator==(const CleanupExecutionJournal& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(actionID, other.actionID) && equal(planID, other.planID) &&
           method == other.method && equal(canonicalPath, other.canonicalPath) && startedAt == other.startedAt &&
           completedAt == other.completedAt && status == other.status && entries == other.entries &&
           heldAside == other.heldAside && batchRun == other.batchRun;
}

// An entry counts as failed exactly when it has an error message. One success and one failure give
// partialFailure, failures alone give failed, and an empty list gives completed because nothing
// failed.
CleanupExecutionStatus finalStatus(const std::vector<CleanupJournalEntry>& entries) {
    bool anySucceeded = false;
    bool anyFailed = false;
    for (const CleanupJournalEntry& entry : entries) {
        anySucceeded = anySucceeded || !entry.errorMessage;
        anyFailed = anyFailed || entry.errorMessage.has_value();
    }
    return !anyFailed     ? CleanupExecutionStatus::completed
           : anySucceeded ? CleanupExecutionStatus::partialFailure
                          : CleanupExecutionStatus::failed;
}

std::string newCleanupJournalID() { return "cleanup-" + randomUUID(); }

std::string journalFileName(const CleanupExecutionJournal& journal) { return journal.id + ".json"; }

std::string encodeJournal(const CleanupExecutionJournal& journal) {
    // The replace handler matters: with the library's default strict handling, one invalid UTF-8
    // byte in a text would make dump throw and no journal text would come out.
    const std::string text = journal.toJson().dump(2, ' ', false, Json::error_handler_t::replace);
    // Outside strings a JSON text holds no "/", so escaping every one escapes exactly those in texts.
    std::string out;
    // Room for one added backslash per eight characters, so 800 characters reserve 900. This is
    // only an estimate; a text with more slashes makes the string grow.
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '/') {
            // The C++ literal is one backslash and a slash, so "/a/b" comes out as "\/a\/b", which
            // a JSON parser reads as the same path.
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace quorvane

// Covers the fields operator== compares. A field added to one belongs in the other as well:
// hashing something equality ignores would give equal journals different hashes and break lookups
// in unordered containers.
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
    // Canonical hashing of id and originalPath is coarser than the byte comparison of
    // HeldAsideItem. That costs at most a collision, since equal items still hash alike.
    combineOptional(seed, value.heldAside, [](const quorvane::HeldAsideItem& item) {
        std::size_t itemSeed = 0;
        combine(itemSeed, ofCanonicalText(item.id));
        combine(itemSeed, ofCanonicalText(item.originalPath));
        combine(itemSeed, std::hash<std::string>{}(item.heldAsidePath));
        combine(itemSeed, std::hash<std::int64_t>{}(item.device));
        combine(itemSeed, std::hash<std::int64_t>{}(item.inode));
        combineOptional(itemSeed, item.type, [](const std::string& type) { return std::hash<std::string>{}(type); });
        return itemSeed;
    });
    combineOptional(seed, value.batchRun, [](const quorvane::CleanupBatchRunMark& mark) {
        std::size_t markSeed = 0;
        combine(markSeed, std::hash<std::string>{}(mark.id));
        combine(markSeed, std::hash<std::int64_t>{}(mark.items));
        combine(markSeed, std::hash<bool>{}(mark.copies));
        return markSeed;
    });
    return seed;
}
