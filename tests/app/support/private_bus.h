#pragma once

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>

namespace quorvane::app::test {

// A private message bus for one test; ends with it. Its configuration is written here and names
// only the bus's own service folder, so a service installed on the machine is never started on it:
// the test decides what answers (publish an object, or addService to have the bus start a program).
class PrivateBus {
public:
    PrivateBus() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::string folder = (error ? std::filesystem::path("/tmp") : base).string() + "/quorvane-bus-XXXXXX";
        if (!::mkdtemp(folder.data())) return;
        m_folder = folder;
        ::mkdir(serviceFolder().c_str(), 0700);
        const std::string config = m_folder + "/bus.conf";
        {
            std::ofstream out(config);
            out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:path="
                << xml(m_folder) << "/socket</listen>\n"
                << "  <servicedir>" << xml(serviceFolder()) << "</servicedir>\n"
                << "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n";
            if (!out) return;
        }
        int address[2];
        if (::pipe(address) != 0) return;
        const std::string configArgument = "--config-file=" + config;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(address[1], 3);
            // Not --session: that configuration reads the machine's service folders.
            ::execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", "--print-address=3",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(address[1]);
        char c = 0;
        while (::read(address[0], &c, 1) == 1 && c != '\n') m_address += c;
        ::close(address[0]);
    }
    ~PrivateBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return QString::fromStdString(m_address); }
    // The one folder the bus looks into for services to start.
    std::string serviceFolder() const { return m_folder + "/services"; }

    // Has the bus start `command` (a program and its arguments, none with blanks or quotes) when
    // `name` is first asked for. The bus reads its service folder again when a name is missing.
    bool addService(const std::string& name, const std::vector<std::string>& command) const {
        if (m_folder.empty() || command.empty()) return false;
        std::string exec;
        for (const std::string& part : command) {
            if (part.find_first_of(" \t\n\"'\\") != std::string::npos) return false;
            exec += (exec.empty() ? "" : " ") + part;
        }
        std::ofstream out(serviceFolder() + "/" + name + ".service");
        out << "[D-BUS Service]\nName=" << name << "\nExec=" << exec << "\n";
        return static_cast<bool>(out);
    }

private:
    static std::string xml(const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
            }
        }
        return escaped;
    }

    pid_t m_pid = -1;
    std::string m_folder;
    std::string m_address;
};

} // namespace quorvane::app::test
