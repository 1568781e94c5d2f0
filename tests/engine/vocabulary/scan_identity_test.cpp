/*
 * Checks the identifiers and small value types that describe a scan: hashed ids, path hints with
 * the home folder shortened, volume ids, stage names, error texts and progress values. The ids are
 * compared with literal strings, so a change to the hash or its formatting fails here.
 */
#include <gtest/gtest.h>

#include "engine/vocabulary/native_scan_error.h"
#include "engine/vocabulary/native_scan_progress.h"
#include "engine/vocabulary/native_scan_stage.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

TEST(ScanIdentity, StableIdIsFnv1aWithoutLeadingZeros) {
    // With no bytes to mix in, FNV-1a returns its 64-bit starting value.
    EXPECT_EQ(NativeFileScanner::stableID(""), "cbf29ce484222325");
    EXPECT_EQ(NativeFileScanner::stableID("a"), "af63dc4c8601ec8c");
    const std::string e = NativeFileScanner::stableID("\xC3\xA9");
    // The two UTF-8 bytes of é give a hash whose top hex digit is zero. It is left out, so an id
    // can be shorter than 16 characters.
    EXPECT_EQ(e.size(), 15u);
    EXPECT_NE(e.front(), '0');
}

TEST(ScanIdentity, PathHintReplacesTheHomeFolder) {
    EXPECT_EQ(NativeFileScanner::pathHint("/home/u", "/home/u"), "~");
    EXPECT_EQ(NativeFileScanner::pathHint("/home/u/x", "/home/u"), "~/x");
    // The home folder must end at a path separator: "/home/u2" merely begins with the same
    // letters.
    EXPECT_EQ(NativeFileScanner::pathHint("/home/u2/x", "/home/u"), "/home/u2/x");
    EXPECT_EQ(NativeFileScanner::pathHint("/etc", "/home/u"), "/etc");
}

TEST(ScanIdentity, VolumeId) {
    EXPECT_EQ(NativeFileScanner::volumeID(std::nullopt), "volume-local");
    // The same hash as stableID("a") above, behind a prefix.
    EXPECT_EQ(NativeFileScanner::volumeID(std::string("a")), "volume-af63dc4c8601ec8c");
}

TEST(ScanVocabulary, StagesAndErrors) {
    EXPECT_EQ(nativeScanStage("fingerprintingDirectories"), NativeScanStage::fingerprintingDirectories);
    EXPECT_FALSE(nativeScanStage("Counting"));
    EXPECT_FALSE(nativeScanStage(""));
    EXPECT_EQ(toWire(NativeScanStage::screeningDuplicates), "screeningDuplicates");
    EXPECT_EQ(NativeScanError(NativeScanError::Kind::cancelled).description(), "Der Scan wurde abgebrochen.");
    EXPECT_EQ(
        NativeScanError(NativeScanError::Kind::rootIsInaccessible).description(),
        "Der ausgewählte Bereich kann nicht gelesen werden. Bitte erneut auswählen oder die Zugriffsrechte prüfen.");
    NativeScanProgress a{.stage = NativeScanStage::verifyingDuplicates,
                         .discoveredItems = 1,
                         .discoveredFiles = 2,
                         .allocatedBytes = 3,
                         .currentPathHint = "~",
                         .verifiedDuplicateGroups = 0,
                         .verifiedRedundantBytes = std::nullopt};
    NativeScanProgress b = a;
    // Zero verified bytes and no value yet are different states, for equality and for the hash.
    b.verifiedRedundantBytes = 0;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<NativeScanProgress>{}(a), std::hash<NativeScanProgress>{}(b));
}
