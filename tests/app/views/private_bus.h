/*
 * Runs a dbus-daemon child process for as long as an object lives and hands out the address it
 * prints. The constructor blocks until the daemon has written its address line into a pipe, so the
 * address is known as soon as construction ends; the destructor stops the child and reaps it.
 */
#pragma once

#include <csignal>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>

namespace quorvane::app::test {

// A private message bus for one test; ends with it.
class PrivateBus {
public:
    PrivateBus() {
        int address[2];
        if (::pipe(address) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(address[1], 3);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(address[1]);
        // The parent's write end is closed by now, so a child that dies without printing gives end
        // of file here instead of a read that waits for ever.
        char c = 0;
        while (::read(address[0], &c, 1) == 1 && c != '\n') m_address += c;
        ::close(address[0]);
    }
    ~PrivateBus() {
        // The guard matters: kill() with pid -1 would signal every process the user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would stop and reap the same child a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the pipe could not be made or the daemon could not be started.
    QString address() const { return QString::fromStdString(m_address); }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

} // namespace quorvane::app::test
