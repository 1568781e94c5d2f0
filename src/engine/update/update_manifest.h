#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// The release manifest published as "updates.json" under the update feed. JSON keys are
// snake_case; dates are ISO-8601 with a zone and without fractions; unknown keys are ignored;
// anything missing, ill-typed or unparsable fails the whole document.
struct UpdateManifest {
    // One notable change of a release; its identity is its title.
    struct Highlight {
        std::string title{};
        std::string detail{};
        std::optional<std::string> symbol{};

        const std::string& id() const noexcept { return title; }

        static Highlight fromJson(const Json& json);
        Json toJson() const;

        bool operator==(const Highlight&) const = default;
    };

    struct Release {
        std::string version{};
        Timestamp releasedAt{};
        std::string downloadURL{};
        std::optional<std::string> releaseNotesURL{};
        std::optional<std::string> minimumSystemVersion{};
        std::optional<std::string> signature{};
        std::optional<std::string> sha256{};
        std::optional<std::int64_t> sizeBytes{};
        std::optional<std::vector<Highlight>> highlights{};

        // The installer may install it by itself: both a signature and a digest are non-empty.
        bool isAutoInstallable() const noexcept;

        static Release fromJson(const Json& json);
        Json toJson() const;
    };

    Release latest{};

    static UpdateManifest fromJson(const Json& json);
    Json toJson() const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::UpdateManifest::Highlight> {
    std::size_t operator()(const quorvane::UpdateManifest::Highlight& value) const noexcept;
};
