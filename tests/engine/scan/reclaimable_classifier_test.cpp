#include <gtest/gtest.h>

#include "engine/platform/file_path.h"
#include "engine/scan/reclaimable_classifier.h"
#include "engine/support/json.h"

using namespace quorvane;

namespace {

std::optional<ReclaimableKind> classify(std::string_view path) {
    const auto components = platform::pathComponents(path);
    const auto byComponents = ReclaimableClassifier::kind(components.back(), components);
    // The path form must agree with the component form everywhere.
    EXPECT_EQ(ReclaimableClassifier::kindOfDirectory(path), byComponents) << path;
    return byComponents;
}

bool topmost(std::string_view path, std::int64_t rootDepth) {
    return ReclaimableClassifier::isTopmostMatch(platform::pathComponents(path), rootDepth);
}

} // namespace

TEST(ReclaimableClassifier, KindsByNameAndPath) {
    using K = ReclaimableKind;
    const std::pair<const char*, std::optional<K>> cases[] = {
        // Exact names, letter case included.
        {"/Users/me/Library/Caches", K::cache},
        {"/Users/me/x/caches", std::nullopt},
        {"/Users/me/x/CACHES", std::nullopt},
        {"/Users/me/Library/Logs", K::logs},
        {"/Users/me/x/logs", std::nullopt},
        {"/Users/me/x/DerivedData", K::buildArtifacts},
        {"/Users/me/x/deriveddata", std::nullopt},
        {"/p/node_modules", K::buildArtifacts},
        {"/p/Node_Modules", std::nullopt},
        // ".Trash" and ".Trashes" are trashes at a mount's top only, which the name does not tell: the
        // walk knows them by identity (and the trash tests cover it).
        {"/Volumes/X/.Trashes", std::nullopt},
        {"/Users/me/.Trash", std::nullopt},
        {"/p/CrashReporter", K::logs},
        {"/p/.gradle", K::buildArtifacts},
        {"/p/.next", K::buildArtifacts},
        {"/p/.parcel-cache", K::buildArtifacts},
        // Build names in any case, and archives.
        {"/p/BUILD", K::buildArtifacts},
        {"/p/Target", K::buildArtifacts},
        {"/p/dist", K::buildArtifacts},
        {"/p/OUT", K::buildArtifacts},
        {"/p/__pycache__", K::buildArtifacts},
        {"/p/.pytest_cache", K::buildArtifacts},
        {"/p/.build", K::buildArtifacts},
        {"/p/x.XCARCHIVE", K::buildArtifacts},
        {"/p/builds", std::nullopt},
        // Temporary names and system temporary paths.
        {"/p/tmp", K::temporary},
        {"/p/TEMP", K::temporary},
        {"/p/tmp1", std::nullopt},
        {"/p/tmp files", std::nullopt},
        {"/p/temporary", std::nullopt},
        {"/private/var/folders", K::temporary},
        {"/x/private/var/folders", std::nullopt},
        {"/var/folders", std::nullopt},
        {"/private/var/folders/ab", std::nullopt},
        {"/private/tmp", K::temporary},
        {"/tmp", K::temporary},
        // Linux counterparts.
        {"/home/me/.cache", K::cache},
        {"/home/me/.Cache", std::nullopt},
        // A trash is never known by its spelling: only this user's trash in use is one, which the
        // walk knows by what it is (the trash tests cover it).
        {"/home/me/.local/share/Trash", std::nullopt},
        {"/media/usb/.Trash-1000", std::nullopt},
        {"/var/tmp", std::nullopt},     // kept across restarts: not disposable
        {"/var/tmp/tmp", K::temporary}, // by its name "tmp"
        {"/srv/var/tmp", K::temporary},
        {"/var/cache", std::nullopt},
        {"/home/me/Documents", std::nullopt},
    };
    for (const auto& [path, want] : cases) {
        EXPECT_EQ(classify(path), want) << path;
    }
    EXPECT_FALSE(ReclaimableClassifier::kind("folders", std::vector<std::string>{"/", "var", "folders"}));
}

TEST(ReclaimableClassifier, TopmostMatch) {
    // Root /a/b (3 components).
    EXPECT_FALSE(topmost("/a/b/c/node_modules/x/node_modules", 3));
    EXPECT_TRUE(topmost("/a/b/c/node_modules", 3));
    EXPECT_TRUE(topmost("/a/b/node_modules", 3));
    // Root /a/b/c (4 components): the ancestor at index 4 is a match.
    EXPECT_FALSE(topmost("/a/b/c/build/x/Caches", 4));
    EXPECT_TRUE(topmost("/a/b/c/src/x/Caches", 4));
    // Root /a/b/c/build/x (6 components): the build folder lies above the root and is not examined.
    EXPECT_TRUE(topmost("/a/b/c/build/x/Caches", 6));
    EXPECT_TRUE(topmost("/a/b/c/build/x/y/Caches", 6));
    // The root's own name never suppresses matches below it.
    EXPECT_TRUE(topmost("/u/Caches/app/Caches", 3));
    // Degenerate inputs.
    EXPECT_TRUE(ReclaimableClassifier::isTopmostMatch(std::vector<std::string>{}, 0));
    EXPECT_TRUE(topmost("/a/b", 3));
    EXPECT_TRUE(topmost("/a/b", 2));
    EXPECT_FALSE(topmost("/a/tmp/node_modules", 0));
    EXPECT_FALSE(topmost("/a/tmp/node_modules", -1));
}

TEST(ReclaimableKind, RawValuesTextsAndJson) {
    EXPECT_EQ(allReclaimableKinds.size(), 5u);
    EXPECT_EQ(allReclaimableKinds.front(), ReclaimableKind::trash);
    EXPECT_EQ(toWire(ReclaimableKind::buildArtifacts), "buildArtifacts");
    EXPECT_EQ(reclaimableKind("logs"), ReclaimableKind::logs);
    EXPECT_FALSE(reclaimableKind("Logs"));
    EXPECT_FALSE(reclaimableKind("build_artifacts"));
    EXPECT_EQ(title(ReclaimableKind::temporary), "Temporäre Daten");
    EXPECT_EQ(explanation(ReclaimableKind::logs), "Protokolldateien. Nur für Fehlersuche relevant.");
    EXPECT_EQ(systemImage(ReclaimableKind::cache), "arrow.triangle.2.circlepath");
    EXPECT_EQ(encodeJson(ReclaimableKind::cache), Json("cache"));
    EXPECT_EQ(decodeJson<ReclaimableKind>(Json("trash")), ReclaimableKind::trash);
    EXPECT_THROW(decodeJson<ReclaimableKind>(Json("Trash")), JsonError);
}
