/*
 * Turns one removed item's record into JSON and back, and compares and hashes it as a value. The
 * same four fields take part in reading, writing, equality and hash, so a new field has to be
 * added to all of them, or it is lost on a round trip or ignored by comparison.
 */
#include "engine/cleanup/prepared_cleanup_operation.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

PreparedCleanupOperation PreparedCleanupOperation::fromJson(const Json& json) {
    return PreparedCleanupOperation{
        .id = required<std::string>(json, "id"),
        .originalPath = required<std::string>(json, "originalPath"),
        .logicalBytes = required<std::int64_t>(json, "logicalBytes"),
        .affectedItems = required<std::int64_t>(json, "affectedItems"),
    };
}

Json PreparedCleanupOperation::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "originalPath", originalPath);
    put(json, "logicalBytes", logicalBytes);
    put(json, "affectedItems", affectedItems);
    return json;
}

bool PreparedCleanupOperation::operator==(const PreparedCleanupOperation& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(originalPath, other.originalPath) && logicalBytes == other.logicalBytes &&
           affectedItems == other.affectedItems;
}

} // namespace quorvane

std::size_t
std::hash<quorvane::PreparedCleanupOperation>::operator()(const quorvane::PreparedCleanupOperation& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    // Texts are hashed in canonical form because equality is canonical too: "é" as one code point
    // and as "e" plus a combining accent are equal and so need the same hash.
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.originalPath));
    combine(seed, std::hash<std::int64_t>{}(value.logicalBytes));
    combine(seed, std::hash<std::int64_t>{}(value.affectedItems));
    return seed;
}
