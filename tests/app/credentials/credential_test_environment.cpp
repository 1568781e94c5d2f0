#include "credential_test_environment.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "app/services/keychain_backend.h"
#include "app/services/secret_service_keychain.h"

namespace quorvane::test {

namespace {

const char* const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"};

// No servicedir: nothing is started on demand, so the only Secret Service is the one started here.
constexpr const char* busConfiguration =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Only the program's self-test tests run a command; a build without the program has none.
[[maybe_unused]] std::string commandOutput(const std::string& command, int* status = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("popen failed: " + command);
    }
    std::string output;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, count);
    }
    const int result = ::pclose(pipe);
    if (status) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return output;
}

void waitForProcess(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

CredentialEnvironment::CredentialEnvironment() {
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("HOME", m_tree.mkdir("home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_tree.path("data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", m_tree.mkdir("run", 0700).c_str(), 1);
    // A bus without a Secret Service unless a test starts one on it.
    setBusAddress(testBusAddress());
}

CredentialEnvironment::~CredentialEnvironment() {
    for (const auto& [name, value] : m_saved) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

std::string CredentialEnvironment::dataFolder() const { return m_tree.path("data/Quorvane"); }

std::string CredentialEnvironment::credentialFile() const { return dataFolder() + "/credentials.json"; }

std::string CredentialEnvironment::nowhereAddress() const { return "unix:path=" + m_tree.path("no-bus-here"); }

void CredentialEnvironment::setBusAddress(const std::string& address) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

namespace {

// The session bus of this test process. GIO keeps one connection to the session bus per process,
// so the bus outlives every test and only the keyring daemon on it changes from test to test.
class TestBus : public ::testing::Environment {
public:
    static TestBus& instance() {
        static TestBus* bus = [] {
            auto* created = new TestBus;
            ::testing::AddGlobalTestEnvironment(created);
            return created;
        }();
        return *bus;
    }

    const std::string& address() {
        if (m_address.empty()) {
            start();
        }
        return m_address;
    }

    void TearDown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            waitForProcess(m_pid);
            m_pid = -1;
            m_address.clear();
        }
    }

private:
    void start() {
        const std::string config = m_folder.write("bus.conf", busConfiguration);
        int address[2];
        if (::pipe2(address, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // The bus ends with the test program, also when the program dies.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(address[1], 3);
            ::execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--nofork", "--print-address=3",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(address[1]);
        std::string line;
        char c = 0;
        while (::read(address[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(address[0]);
        if (m_pid < 0 || line.empty()) {
            throw std::runtime_error("dbus-daemon did not start");
        }
        m_address = line;
    }

    TempTree m_folder;
    std::string m_address;
    pid_t m_pid = -1;
};

// Registered before the tests run, so its tear-down ends the bus with the test program.
const bool testBusRegistered = (TestBus::instance(), true);

} // namespace

std::string testBusAddress() { return TestBus::instance().address(); }

SecretServiceSession::SecretServiceSession(CredentialEnvironment& environment) {
    environment.setBusAddress(testBusAddress());
    int password[2];
    if (::pipe(password) != 0) {
        stop();
        throw std::runtime_error("pipe failed");
    }
    const std::string log = environment.tree().path("keyring.log");
    m_keyringPid = ::fork();
    if (m_keyringPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(password[0], STDIN_FILENO);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::close(password[0]);
        ::close(password[1]);
        ::execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(password[0]);
    // The password unlocks (and first creates) the login collection, which becomes the default.
    const std::string secret = "test-password";
    const ssize_t written = ::write(password[1], secret.data(), secret.size());
    ::close(password[1]);
    if (m_keyringPid < 0 || written != static_cast<ssize_t>(secret.size())) {
        stop();
        throw std::runtime_error("gnome-keyring-daemon did not start");
    }

    // Ready once the default collection answers without being locked. The limit is only for a
    // daemon that never comes up.
    for (int attempt = 0; attempt < 400; ++attempt) {
        app::SecretServiceKeychain keychain;
        if (keychain.remove("readiness-probe").code == app::KeychainCode::itemNotFound) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
    throw std::runtime_error("the Secret Service did not become ready: " + readFile(log));
}

SecretServiceSession::~SecretServiceSession() { stop(); }

void SecretServiceSession::stop() {
    if (m_keyringPid > 0) {
        ::kill(m_keyringPid, SIGTERM);
        waitForProcess(m_keyringPid);
        m_keyringPid = -1;
    }
}

namespace {

struct Service {
    SecretService* service = nullptr;
    Service() {
        GError* error = nullptr;
        service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!service) {
            const std::string message = error ? error->message : "";
            g_clear_error(&error);
            throw std::runtime_error("cannot open the Secret Service: " + message);
        }
        g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)), FALSE);
    }
    ~Service() { g_object_unref(service); }
};

} // namespace

std::vector<SecretServiceSession::Item> SecretServiceSession::items() const {
    const Service connection;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(app::keychainServiceName));
    GError* error = nullptr;
    GList* found = secret_service_search_sync(
        connection.service, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        const std::string message = error->message;
        g_clear_error(&error);
        throw std::runtime_error("search failed: " + message);
    }
    std::vector<Item> items;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        Item result;
        gchar* label = secret_item_get_label(item);
        result.label = label ? label : "";
        g_free(label);
        GHashTable* itemAttributes = secret_item_get_attributes(item);
        if (const auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "account"))) {
            result.account = account;
        }
        g_hash_table_unref(itemAttributes);
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result.secret.assign(bytes, length);
            secret_value_unref(value);
        }
        items.push_back(std::move(result));
    }
    g_list_free_full(found, g_object_unref);
    return items;
}

void SecretServiceSession::lockCollections() const {
    const Service connection;
    GError* error = nullptr;
    if (!secret_service_load_collections_sync(connection.service, nullptr, &error)) {
        const std::string message = error ? error->message : "";
        g_clear_error(&error);
        throw std::runtime_error("cannot load collections: " + message);
    }
    GList* collections = secret_service_get_collections(connection.service);
    GList* locked = nullptr;
    secret_service_lock_sync(connection.service, collections, nullptr, &locked, &error);
    g_list_free_full(collections, g_object_unref);
    g_list_free_full(locked, g_object_unref);
    if (error) {
        const std::string message = error->message;
        g_clear_error(&error);
        throw std::runtime_error("cannot lock: " + message);
    }
}

#ifdef QV_QUORVANE_PROGRAM
ProgramRun runProgram(const std::string& arguments, const std::string& busAddress) {
    ProgramRun run;
    const std::string bus = busAddress.empty() ? "" : "env DBUS_SESSION_BUS_ADDRESS='" + busAddress + "' ";
    run.output = commandOutput(bus + QV_QUORVANE_PROGRAM + " " + arguments, &run.exitStatus);
    return run;
}
#endif

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace quorvane::test
