#include <gtest/gtest.h>

#include "engine/scan/node_rules.h"

using namespace quorvane;
using namespace quorvane::NativeFileScanner;

// The path rules of `category` ignore letter case and look at the whole path: matches at the start,
// at the end, overlapping near-misses, and paths with non-ASCII letters.
TEST(NodeRulesLetterCase, PathRulesOfCategory) {
    using C = FileCategory;
    struct Case {
        const char* path;
        C want;
    };
    const Case cases[] = {
        {"/Users/me/SYSTEM/x", C::system},
        {"/LIBRARY/x", C::system},
        {"/home/me/PriVate/x", C::system},
        {"/home/me/libraryx/system/y", C::system},
        {"/home/me/library", C::other}, // no slash after it
        {"/home/me/librar/y", C::other},
        {"/USR/lib/x", C::system},
        {"/usr", C::other}, // the prefix needs its slash
        {"/Var/Lib/dpkg/status", C::system},
        {"/var/libx/y", C::other},
        {"/home/usr/x", C::other},
        {"/home/me/my-Backups/x", C::backups},
        {"/home/me/bbackup", C::backups},
        {"/home/me/BACKU/x", C::other},
        {"/home/me/mmobileSYNC", C::backups},
        {"/home/me/mobilesyn/x", C::other},
        {"/home/me/backup/system/x", C::system}, // system wins over backups
        {"/home/me/Système/backup", C::backups},
        {"/home/me/Système/x", C::other},
        {"/home/é/Library/x", C::system},
        {"b", C::other},
        {"", C::other},
        // Files side by side: what one name matched must not stick to its folder.
        {"/home/me/x/backup", C::backups},
        {"/home/me/x/y", C::other},
        {"/home/me/x/é", C::other},
        {"/home/me/backup/é", C::backups},
        {"/home/me/Library/é", C::system},
        {"/home/me/Library/y", C::system},
        // Non-ASCII paths: the folder's findings are reused, the name's are its own.
        {"/home/é/BACKUP/x", C::backups},
        {"/home/é/x/MOBILESYNC", C::backups},
        {"/home/é/x/ü", C::other},
        {"/USR/é", C::system},
        {"/home/é/bac\u212Aup/x", C::backups}, // the Kelvin sign lower-cases to "k"
        {"/home/é/x/bac\u212Aup", C::backups},
        {"/home/é/mob\u0130lesync/x", C::backups}, // and the capital I with a dot to "i"
        {"/home/é/x/MOB\u0130LESYNC", C::backups},
        {"/\u0130/LIBRARY/x", C::system},
        {"/home/\u1E9E/Library/x", C::system}, // lower-casing makes it a byte shorter
        {"/home/Ü/x/ÄBackupÖ", C::backups},
        {"/Ü/PRIVATE/é/x", C::system},
        {"/home/Ü/backu\u0301p/x", C::other}, // a combining mark inside the word
        {"/home/Ü/x/backu\u0301p", C::other},
        {"/home/Ü/ä/b", C::other},
        // Invalid UTF-8 anywhere leaves the whole path as it is: no letter case is ignored then.
        {"/home/é\xff/Library/x", C::other},
        {"/home/é/Library/\xff", C::other},
        {"/home/é/library/\xff", C::system},
        {"/home/\xff/Backup/é", C::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(category(c.path, NodeKind::file), c.want) << c.path;
    }
    // The same answer whichever path was asked about just before.
    for (const Case& before : cases) {
        for (const Case& c : cases) {
            (void)category(before.path, NodeKind::file);
            EXPECT_EQ(category(c.path, NodeKind::file), c.want) << c.path << " after " << before.path;
        }
    }
}

// `risk` answers alike for an ASCII path and for the same path with a non-ASCII letter in a place no
// rule looks at, whatever the letter case, the position of a match and which rule wins.
TEST(NodeRulesLetterCase, RiskOfASCIIAndNonASCIIPathsAgrees) {
    using R = CleanupRisk;
    struct Case {
        const char* path; // "@" stands for a plain letter or for "é"
        NodeKind kind;
        R want;
    };
    const Case cases[] = {
        {"/SYSTEM/@", NodeKind::file, R::protected_},
        {"/LiBrArY/@", NodeKind::file, R::protected_},
        {"/home/@/Library/x", NodeKind::file, R::review}, // only at the start
        {"/USR/lib/@", NodeKind::file, R::protected_},
        {"/Var/Lib/@", NodeKind::file, R::protected_},
        {"/usr@/x", NodeKind::file, R::review},
        {"/usr", NodeKind::directory, R::review}, // the prefix needs its slash
        {"/home/@/Fotos.PhotosLibrary", NodeKind::file, R::protected_},
        {"/home/@/x.photoslibrar", NodeKind::file, R::review},
        {"/usr/@/.cache/x", NodeKind::file, R::protected_},          // protected wins over near zero
        {"/home/@/Downloads/.Cache/x", NodeKind::file, R::nearZero}, // near zero wins over downloads
        {"/home/@/CACHES/x", NodeKind::file, R::nearZero},
        {"/home/@/DerivedData/x", NodeKind::file, R::nearZero},
        {"/home/@/x/.build", NodeKind::file, R::review}, // no slash after it
        {"/home/@/Node_Modules/x", NodeKind::file, R::conditionalLow},
        {"/home/@/downloadsx/y", NodeKind::file, R::review},
        {"/home/@/x", NodeKind::symlink, R::protected_},
        {"/home/@/x", NodeKind::file, R::review},
    };
    for (const Case& c : cases) {
        for (const std::string letter : {"a", "\xC3\xA9"}) {
            std::string path = c.path;
            if (const auto at = path.find('@'); at != std::string::npos) {
                path.replace(at, 1, letter);
            }
            EXPECT_EQ(risk(path, c.kind), c.want) << path;
        }
    }
}
