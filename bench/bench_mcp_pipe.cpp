// quorvane-mcp over its pipes, as a client sees it: the round trip of a ping and of one structure
// page (50 of 200 top-level nodes), 10,000 calls each, interleaved so a busy machine slows both
// alike. Prints the median and the 99th percentile. Aim: ping under 0.2 ms median.
//   QV_BENCH_CALLS   calls of each kind (default 10000)

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"

using namespace quorvane;

namespace {

using Clock = std::chrono::steady_clock;

// Every node hangs directly under "root" with no children of its own, so count is also the number
// of top-level entries the structure request can page through.
ScanSnapshot snapshotWithChildren(int count) {
    ScanSnapshot s = ScanSnapshot::empty(Timestamp{1000});
    s.scanID = "scan-bench";
    s.rootName = "bench";
    s.rootPath = "/bench";
    for (int i = 0; i < count; ++i) {
        ScanNode node;
        node.id = "node-" + std::to_string(i);
        node.parentID = "root";
        node.volumeID = "volume-1";
        node.name = "folder-" + std::to_string(i);
        node.pathHint = "/bench/folder-" + std::to_string(i);
        node.kind = NodeKind::directory;
        node.fileCount = 10;
        // Sizes grow with the index so no two nodes tie: node-0 gets 4,096 allocated bytes and
        // node-199 gets 819,200.
        node.sizes.allocatedBytes = 4096 * (i + 1);
        node.sizes.logicalBytes = 4000 * (i + 1);
        s.nodes.push_back(node);
    }
    return s;
}

// Owns the child process and the parent's two pipe ends. Calls run in lockstep: roundTrip matches
// no ids, so the server must answer each line with exactly one line.
class Server {
public:
    Server(const std::string& program, const std::string& database) {
        int in[2], out[2];
        // O_CLOEXEC keeps these descriptors out of the started program, while the dup2 copies on 0
        // and 1 survive exec. If the child inherited the write end of its own input, closing m_in
        // would never give it an end of file.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        m_pid = ::fork();
        // execl returns only on failure. _exit then leaves without running the parent's exit
        // handlers or flushing its copied stdio buffers.
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execl(program.c_str(), program.c_str(), "--database", database.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends are closed in the parent by now, so a read reports end of file once the
        // server is gone instead of blocking.
        m_in = in[1];
        m_out = out[0];
    }

    // Closing the input comes first because its end of file is what tells the server to finish;
    // waiting before that would block both sides.
    ~Server() {
        ::close(m_in);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        ::close(m_out);
    }

    // Sends one line and waits for one line back.
    std::string roundTrip(const std::string& line) {
        // A pipe may take fewer bytes than offered, so the loop resumes at done. The caller
        // supplies the closing newline.
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(m_in, line.data() + done, line.size() - done);
            if (n <= 0) {
                std::fprintf(stderr, "the server stopped reading\n");
                std::exit(1);
            }
            done += static_cast<std::size_t>(n);
        }
        for (;;) {
            // The buffer is searched before reading, since an earlier read may have brought more
            // than one line. With "abc\nde" held, "abc" is returned and "de" stays for the next
            // call.
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string reply = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return reply;
            }
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) {
                std::fprintf(stderr, "the server ended\n");
                std::exit(1);
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// Sorts its own copy and truncates to a lower rank: for 10,000 values, 0.99 gives 9898.01 and so
// index 9898. Needs at least one value.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

} // namespace

int main() {
    // Without this, writing to a server that has exited would kill the benchmark before roundTrip
    // could print its message.
    std::signal(SIGPIPE, SIG_IGN);
    const auto calls = static_cast<std::size_t>(bench::envInt("QV_BENCH_CALLS", 10000));
    char folderTemplate[] = "/tmp/qv-bench-mcp-XXXXXX";
    const std::string folder = ::mkdtemp(folderTemplate);
    const std::string database = folder + "/scan-index.sqlite";
    {
        // The inner scope destroys the store before the server opens the same database.
        ScanSnapshotStore store(database);
        store.save(snapshotWithChildren(200));
    }

    std::vector<double> pings;
    std::vector<double> pages;
    {
        // This scope ends the server, and waits for it, before the folder is deleted.
        Server server(QV_MCP_PROGRAM, database);
        // Sent untimed, so process start and the handshake stay out of the first ping.
        server.roundTrip(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                         "\n");
        const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                                 "\n";
        const std::string page =
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"storage_get_structure","arguments":{"cursor":"100","limit":50}}})"
            "\n";
        for (std::size_t i = 0; i < calls; ++i) {
            auto start = Clock::now();
            server.roundTrip(ping);
            pings.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            const std::string reply = server.roundTrip(page);
            pages.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Checked after the clock has stopped. The key's mere presence counts as failure,
            // whatever its value.
            if (reply.find("\"isError\"") != std::string::npos) {
                std::fprintf(stderr, "the structure call failed: %s\n", reply.c_str());
                return 1;
            }
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());

    std::printf("mcp pipe round trips, %zu calls each\n", calls);
    std::printf("  ping            median %.4f ms   p99 %.4f ms   (aim: median under 0.2 ms)\n", percentile(pings, 0.5),
                percentile(pings, 0.99));
    std::printf("  structure page  median %.4f ms   p99 %.4f ms\n", percentile(pages, 0.5), percentile(pages, 0.99));
    return 0;
}
