#include "mcp/plan_preview.h"

#include <algorithm>
#include <string>

#include "engine/cleanup/cleanup_item_type.h"
#include "engine/platform/trash_names.h"

namespace quorvane::mcp {

namespace {

Json trashItemJson(const TrashContents& trash, const ConfirmedTrashItem& item) {
    Json json = Json::object();
    put(json, "originalPath", platform::trash_names::itemPathIn(trash.folder, item.name));
    put(json, "itemType", std::string(toWire(item.identity.type)));
    if (item.identity.type != platform::ItemType::directory) {
        put(json, "logicalBytes", item.identity.size);
    }
    return json;
}

Json trashEmptyingJson(const TrashContents& trash) {
    const std::size_t listed = std::min(trash.items.size(), kPreviewedTrashItems);
    Json items = Json::array();
    for (std::size_t i = 0; i < listed; ++i) {
        items.push_back(trashItemJson(trash, trash.items[i]));
    }
    Json json = Json::object();
    put(json, "trashFolder", trash.folder);
    put(json, "itemCount", static_cast<std::int64_t>(trash.items.size()));
    put(json, "listedWhole", trash.listedWhole);
    json["items"] = std::move(items);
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
    if (plan.emptiesTrash()) {
        json["trashEmptying"] = trashEmptyingJson(*plan.confirmation->trash);
    }
    if (plan.confirmation && !plan.confirmation->otherFileSystems.empty()) {
        Json folders = Json::array();
        for (const std::string& folder : plan.confirmation->otherFileSystems) folders.push_back(folder);
        json["staysOnOtherFileSystems"] = std::move(folders);
    }
    return json;
}

} // namespace quorvane::mcp
