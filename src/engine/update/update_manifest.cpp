/*
 * Converts the update manifest between JSON and structs in both directions and refuses release
 * addresses that are not HTTPS. Reading descends from the manifest to its release and on to the
 * highlights, and an exception at any level abandons the whole result, so a caller gets a complete
 * manifest or none. Writing uses the same keys but does not check the addresses again.
 */
#include "engine/update/update_manifest.h"

#include "engine/net/url.h"
#include "engine/support/hash_combine.h"
#include "engine/support/unicode.h"

namespace quorvane {

namespace {

// Bounds how much of a rejected address is quoted in the error, because that text comes from the
// document and can have any length.
constexpr std::size_t maximumQuotedURL = 100;

// The archive and its notes come from the network only over TLS: a "file:", "smb:" or plain "http:"
// address would let the manifest point the installer at a local file, a share or a readable wire.
void checkReleaseURL(std::string_view key, const std::string& text) {
    // An absent host and an empty one are both refused. The order matters: the host is
    // dereferenced only after the test for its presence has passed.
    if (!url::isAbsolute(text) || url::scheme(text) != "https" || !url::host(text) || url::host(text)->empty()) {
        throwJsonError(std::string(key) + ": invalid URL \"" + unicode::graphemePrefix(text, maximumQuotedURL) + "\"");
    }
}

std::string requiredURL(const Json& json, std::string_view key) {
    std::string text = required<std::string>(json, key);
    checkReleaseURL(key, text);
    return text;
}

// An absent address passes through as nullopt, but a present one must meet the same rule as the
// download address, and a bad one fails the parse instead of being dropped.
std::optional<std::string> optionalURL(const Json& json, std::string_view key) {
    std::optional<std::string> text = optional<std::string>(json, key);
    if (text) {
        checkReleaseURL(key, *text);
    }
    return text;
}

} // namespace

UpdateManifest::Highlight UpdateManifest::Highlight::fromJson(const Json& json) {
    return Highlight{
        .title = required<std::string>(json, "title"),
        .detail = required<std::string>(json, "detail"),
        .symbol = optional<std::string>(json, "symbol"),
    };
}

Json UpdateManifest::Highlight::toJson() const {
    Json json = Json::object();
    put(json, "title", title);
    put(json, "detail", detail);
    putOptional(json, "symbol", symbol);
    return json;
}

// Tests presence only: a signature of "" counts the same as none, and neither value is compared
// with the archive here.
bool UpdateManifest::Release::isAutoInstallable() const noexcept {
    return signature && !signature->empty() && sha256 && !sha256->empty();
}

UpdateManifest::Release UpdateManifest::Release::fromJson(const Json& json) {
    // Braced initialisers are evaluated in the order written, so with several bad keys the first
    // one listed is the one reported.
    return Release{
        .version = required<std::string>(json, "version"),
        .releasedAt = required<Timestamp>(json, "released_at"),
        .downloadURL = requiredURL(json, "download_url"),
        .releaseNotesURL = optionalURL(json, "release_notes_url"),
        .minimumSystemVersion = optional<std::string>(json, "minimum_system_version"),
        .signature = optional<std::string>(json, "signature"),
        .sha256 = optional<std::string>(json, "sha256"),
        .sizeBytes = optional<std::int64_t>(json, "size_bytes"),
        .highlights = optional<std::vector<Highlight>>(json, "highlights"),
    };
}

Json UpdateManifest::Release::toJson() const {
    Json json = Json::object();
    put(json, "version", version);
    put(json, "released_at", releasedAt);
    put(json, "download_url", downloadURL);
    putOptional(json, "release_notes_url", releaseNotesURL);
    putOptional(json, "minimum_system_version", minimumSystemVersion);
    putOptional(json, "signature", signature);
    putOptional(json, "sha256", sha256);
    putOptional(json, "size_bytes", sizeBytes);
    putOptional(json, "highlights", highlights);
    return json;
}

UpdateManifest UpdateManifest::fromJson(const Json& json) {
    return UpdateManifest{.latest = required<Release>(json, "latest")};
}

Json UpdateManifest::toJson() const {
    Json json = Json::object();
    put(json, "latest", latest);
    return json;
}

} // namespace quorvane

// Mixes title, detail and symbol, the same fields the defaulted operator== compares, so equal
// highlights hash equally. Two highlights that share an id() can still hash differently, since the
// id is the title alone.
std::size_t std::hash<quorvane::UpdateManifest::Highlight>::operator()(
    const quorvane::UpdateManifest::Highlight& value) const noexcept {
    std::size_t seed = 0;
    quorvane::hashCombine(seed, std::hash<std::string>{}(value.title));
    quorvane::hashCombine(seed, std::hash<std::string>{}(value.detail));
    quorvane::hashCombineOptional(seed, value.symbol);
    return seed;
}
