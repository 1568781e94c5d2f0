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
        {"/home/me/library", C::other},        // no slash after it
        {"/home/me/librar/y", C::other},
        {"/USR/lib/x", C::system},
        {"/usr", C::other},                    // the prefix needs its slash
        {"/Var/Lib/dpkg/status", C::system},
        {"/var/libx/y", C::other},
        {"/home/usr/x", C::other},
        {"/home/me/my-Backups/x", C::backups},
        {"/home/me/bbackup", C::backups},
        {"/home/me/BACKU/x", C::other},
        {"/home/me/mmobileSYNC", C::backups},
        {"/home/me/mobilesyn/x", C::other},
        {"/home/me/backup/system/x", C::system},  // system wins over backups
        {"/home/me/Système/backup", C::backups},
        {"/home/me/Système/x", C::other},
        {"/home/é/Library/x", C::system},
        {"b", C::other},
        {"", C::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(category(c.path, NodeKind::file), c.want) << c.path;
    }
}
