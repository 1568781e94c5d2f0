#pragma once

// Shared pieces of the whole-scan tests: options like the application's, and a small tree with
// every awkward kind of item the walk meets.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/vocabulary/native_scan_options.h"
#include "support/temp_tree.h"

namespace quorvane::test {

// The application's scan options; a test changes the fields it varies.
inline NativeScanOptions scanOptions() { return NativeScanOptions::application(); }

// Deterministic bytes that differ with the seed.
inline std::string patternedContents(char seed, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>(seed + static_cast<char>(i % 97));
    }
    return s;
}

// 8 folders and 12 regular files outside the hidden ones: a duplicate pair of 70,000 bytes, an
// identical folder pair, node_modules inside build, hidden items, a link to a folder, a sparse file,
// an NFD name, a name that is not UTF-8 and a FIFO.
inline void buildMixedTree(TempTree& tree) {
    const std::string big = patternedContents('a', 70000);
    tree.write("docs/report.pdf", big);
    tree.write("backup/report-copy.pdf", big);
    tree.write("pair/one/data.bin", patternedContents('x', 80000));
    tree.write("pair/one/notes.txt", "hello");
    tree.write("pair/two/data.bin", patternedContents('x', 80000));
    tree.write("pair/two/notes.txt", "hello");
    tree.write("build/node_modules/pkg/index.js", patternedContents('j', 3000));
    tree.write("build/out.o", patternedContents('o', 5000));
    tree.write(".hidden/secret.txt", patternedContents('h', 100000));
    tree.write(".dotfile", "x");
    tree.symlink("link-to-docs", "docs");
    tree.sparse("sparse.img", 50 * 1024 * 1024);
    tree.write("caf\x65\xcc\x81.txt", "nfd");
    tree.write("bad\xff name.txt", "bytes");
    tree.fifo("pipe");
}

} // namespace quorvane::test
