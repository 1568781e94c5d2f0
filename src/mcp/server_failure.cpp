/*
 * Builds the refusals the storage tools throw, pairing a kind for code to test with a fixed
 * English text for the client. Constructing goes through these factories because the constructor
 * is private.
 */
#include "mcp/server_failure.h"

namespace quorvane::mcp {

// The name is used twice: inside the message and, unchanged, as argumentName.
ServerFailure ServerFailure::missingArgument(const std::string& name) {
    return ServerFailure(Kind::missingArgument, name, "Missing required argument: " + name);
}

ServerFailure ServerFailure::missingKeeper() {
    // Same kind and argument name as the generic form, so code testing those sees no difference;
    // only the text explains more.
    return ServerFailure(Kind::missingArgument, "keeper_target_id",
                         "Missing required argument: keeper_target_id. This action keeps one of its targets and "
                         "removes the others: name the target to keep.");
}

ServerFailure ServerFailure::unknownScan() {
    return ServerFailure(Kind::unknownScan, {},
                         "No approved stored scan matches this request. Open the scope in the app and scan it first.");
}

ServerFailure ServerFailure::unknownAction() {
    return ServerFailure(Kind::unknownAction, {}, "The requested action does not exist in this scan.");
}

ServerFailure ServerFailure::noHistory() {
    return ServerFailure(Kind::noHistory, {}, "At least two stored scans of this scope are required.");
}

} // namespace quorvane::mcp
