// quorvane-mcp: the read-only storage tools over the scan history, served to an MCP client on
// standard input and output. Standard output carries protocol messages only; diagnostics go to
// standard error.

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "engine/platform/volume_abilities.h"
#include "engine/support/error.h"
#include "mcp/database_location.h"
#include "mcp/json_rpc_server.h"
#include "mcp/storage_mcp_service.h"
#include "mcp/tool_catalog.h"

namespace {

// One line on standard error, whatever line ends the description holds.
void reportStartFailure(const std::string& databasePath, std::string description) {
    for (char& c : description) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "quorvane-mcp: cannot open the scan history '%s': %s\n", databasePath.c_str(),
                 description.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // A client that goes away shows as a failed write, which ends the server quietly.
    std::signal(SIGPIPE, SIG_IGN);
    // The preview writes nothing, not even a test link for a volume's link support.
    quorvane::platform::setTestLinksAllowed(false);

    const std::string databasePath = quorvane::mcp::databasePath(argc, argv);
    std::unique_ptr<quorvane::mcp::StorageMCPService> service;
    try {
        service = std::make_unique<quorvane::mcp::StorageMCPService>(databasePath);
    } catch (const quorvane::Error& error) {
        // The log keeps the library's own words beside our description.
        const std::string& detail = error.libraryDetail();
        reportStartFailure(databasePath,
                           detail.empty() ? error.description() : error.description() + " (" + detail + ")");
        return 1;
    } catch (const std::exception& error) {
        reportStartFailure(databasePath, error.what());
        return 1;
    }

    quorvane::mcp::JsonRpcServer server(
        [&](const std::string& name, const quorvane::mcp::ToolArguments& arguments) {
            return quorvane::mcp::callTool(*service, name, arguments);
        },
        0, 1);
    server.serve();
    return 0;
}
