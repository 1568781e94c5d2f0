/*
 * Reads and writes a folder tree's fingerprint as JSON and hashes it in step with its defaulted,
 * field-by-field equality. Both directions use the same keys, so rename a key in both together.
 */
#include "engine/model/directory_fingerprint.h"

#include "engine/model/model_hash.h"

namespace quorvane {

// The two hashes may be missing and then stay empty optionals; the other three keys are required.
DirectoryFingerprint DirectoryFingerprint::fromJson(const Json& json) {
    return DirectoryFingerprint{
        .schema = required<std::string>(json, "schema"),
        .status = required<FingerprintStatus>(json, "status"),
        .structureHash = optional<std::string>(json, "structureHash"),
        .exactTreeHash = optional<std::string>(json, "exactTreeHash"),
        .coveragePercent = required<double>(json, "coveragePercent"),
    };
}

Json DirectoryFingerprint::toJson() const {
    Json json = Json::object();
    put(json, "schema", schema);
    put(json, "status", status);
    putOptional(json, "structureHash", structureHash);
    putOptional(json, "exactTreeHash", exactTreeHash);
    put(json, "coveragePercent", coveragePercent);
    return json;
}

} // namespace quorvane

// Texts compare byte for byte here, so their raw bytes are hashed without normalizing.
std::size_t
std::hash<quorvane::DirectoryFingerprint>::operator()(const quorvane::DirectoryFingerprint& value) const noexcept {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofText(value.schema));
    combine(seed, ofEnum(value.status));
    // The presence marker sets a missing hash apart from one that is present but empty.
    combineOptional(seed, value.structureHash, ofText);
    combineOptional(seed, value.exactTreeHash, ofText);
    combine(seed, ofDouble(value.coveragePercent));
    return seed;
}
