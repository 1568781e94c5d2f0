/*
 * Gives the tests of the storage service a fresh history to work on and short ways to read its
 * answers. A test saves snapshots through the service's own store, calls the service, and takes
 * the JSON out of the result's text item or the text out of a thrown error. The helpers record a
 * failed expectation without stopping the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/store/store_fixture.h"
#include "engine/support/error.h"
#include "engine/support/json.h"
#include "mcp/storage_mcp_service.h"
#include "support/temp_tree.h"

namespace quorvane::mcp::test {

using quorvane::test::RawDatabase;
using quorvane::test::snapshotOf;
using quorvane::test::sqlQuoted;
using quorvane::test::TempTree;

inline ScanNode nodeOf(std::string id, std::optional<std::string> parent, std::int64_t allocatedBytes) {
    ScanNode node;
    node.id = id;
    node.parentID = std::move(parent);
    node.volumeID = "volume-1";
    node.name = "name of " + id;
    node.pathHint = "/data/" + id;
    node.kind = NodeKind::file;
    node.category = FileCategory::documents;
    node.fileCount = 1;
    node.sizes.allocatedBytes = allocatedBytes;
    // One byte less than allocated, so that a mix-up of the two sizes shows: 100 allocated gives
    // 99 logical.
    node.sizes.logicalBytes = allocatedBytes - 1;
    node.risk = CleanupRisk::review;
    return node;
}

// The parsed text item of a successful result.
inline Json textJson(const ToolResult& result) {
    EXPECT_EQ(result.content.size(), 1u);
    EXPECT_FALSE(result.isError.has_value());
    // The size check above doesn't stop the function, so an empty result must not reach front().
    return result.content.empty() ? Json() : parseJson(result.content.front().text);
}

inline Json dataOf(const ToolResult& result) { return textJson(result).at("data"); }

inline std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// The description of what a call threw, or "no error".
inline std::string failureText(const std::function<void()>& call) {
    // Only Error is turned into text; another exception type passes through to the test.
    try {
        call();
    } catch (const Error& error) {
        return error.description();
    }
    return "no error";
}

// A service over a fresh history file inside a temporary folder.
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest()
        : databasePath(tree.path("history/scan-index.sqlite")),
          service(std::make_unique<StorageMCPService>(databasePath)) {}

    void save(const ScanSnapshot& snapshot) { service->store().save(snapshot); }

    // The folder comes first and so is removed last, after the service that has its database in
    // there.
    TempTree tree;
    std::string databasePath;
    std::unique_ptr<StorageMCPService> service;
};

} // namespace quorvane::mcp::test
