#include "mcp/plan_preview.h"

#include <algorithm>
#include <string>

namespace quorvane::mcp {

namespace {

const char* itemTypeName(platform::ItemType type) {
    switch (type) {
    case platform::ItemType::regular:
        return "file";
    case platform::ItemType::directory:
        return "directory";
    case platform::ItemType::symlink:
        return "symlink";
    case platform::ItemType::unknown:
    case platform::ItemType::other:
        break;
    }
    return "other";
}

Json trashItemJson(const PreparedCleanupOperation& whole, const TrashContents& trash, std::size_t index) {
    const ConfirmedTrashItem& item = trash.items[index];
    Json json = Json::object();
    put(json, "id", whole.id + "-" + std::to_string(index + 1));
    put(json, "originalPath", trash.folder + "/files/" + item.name);
    put(json, "itemType", std::string(itemTypeName(item.identity.type)));
    if (item.identity.type != platform::ItemType::directory) {
        put(json, "logicalBytes", item.identity.size);
        put(json, "affectedItems", std::int64_t{1});
    }
    return json;
}

// Each method the plan refuses, by its wire name, with the refusal a sheet shows for it.
Json methodRefusalsJson(const PreparedCleanupPlan& plan) {
    Json refusals = Json::object();
    for (const CleanupExecutionMethod method : allCleanupExecutionMethods()) {
        if (const auto refusal = plan.methodRefusal(method)) {
            refusals[std::string(toWire(method))] = *refusal;
        }
    }
    return refusals;
}

} // namespace

Json previewPlanJson(const PreparedCleanupPlan& plan) {
    Json json = plan.toJson();
    if (Json refusals = methodRefusalsJson(plan); !refusals.empty()) {
        json["methodRefusals"] = std::move(refusals);
    }
    if (!plan.emptiesTrash() || plan.operations.size() != 1) {
        return json;
    }
    // The plan names the trash folder as its one operation; a run removes the items it confirmed.
    const PreparedCleanupOperation& whole = plan.operations.front();
    const TrashContents& trash = *plan.confirmation->trash;
    const std::size_t listed = std::min(trash.items.size(), kPreviewedTrashItems);
    Json operations = Json::array();
    for (std::size_t i = 0; i < listed; ++i) {
        operations.push_back(trashItemJson(whole, trash, i));
    }
    json["operations"] = std::move(operations);

    Json emptying = Json::object();
    put(emptying, "trashFolder", trash.folder);
    put(emptying, "itemCount", static_cast<std::int64_t>(trash.items.size()));
    put(emptying, "listedItems", static_cast<std::int64_t>(listed));
    put(emptying, "listedWhole", trash.listedWhole);
    put(emptying, "scannedLogicalBytes", whole.logicalBytes);
    put(emptying, "scannedAffectedItems", whole.affectedItems);
    json["trashEmptying"] = std::move(emptying);
    return json;
}

} // namespace quorvane::mcp
