/*
 * Starts a program with fork and exec on two pipes, feeds its input and reaps it. The constructor
 * puts the child's pipe ends on descriptors 0 and 1 and keeps the other two. Both waits store
 * their result in exit_, which later waits return unchanged and the destructor reads to decide
 * whether there is still a process to kill.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testing_support {

ChildProcess::ChildProcess(std::vector<std::string> args, const std::vector<std::string>& environment) {
    if (args.empty()) throw std::invalid_argument("ChildProcess: no program");
    // A child that stops reading must not kill this process.
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these ends out of programs started later: a stray copy of a write end
    // would hold back the end of input after closeInput().
    if (pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("pipe");
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> settings(environment);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        throw std::runtime_error("fork");
    }
    if (pid_ == 0) {
        // Copies made by dup2 do not inherit close-on-exec, so 0 and 1 survive execvp.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        std::signal(SIGPIPE, SIG_DFL);  // ignored signals survive exec: the child must ignore it itself
        // The forked child has one thread until it execs.
        for (std::string& setting : settings) putenv(setting.data());  // NOLINT(concurrency-mt-unsafe)
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run and flush twice.
        _exit(127);
    }
    close(toChild[0]);
    // While this process held a write end itself, reading the child's output would never reach its
    // end.
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
    closeInput();
    // With exit_ unset the child is not reaped yet, so pid_ cannot belong to another process.
    if (!exit_) {
        kill(pid_, SIGKILL);
        wait();
    }
    closeOutput();
}

bool ChildProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (in_ < 0) return false;
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ChildProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void ChildProcess::closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

namespace {

// An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::optional<ChildProcess::Exit> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exit_) {
        Exit exit;
        int status = 0;
        // The child is checked before the deadline, so a zero timeout still reports one that has
        // already ended.
        const pid_t done = wait4(pid_, &status, WNOHANG, &exit.usage);
        if (done == pid_) {
            exit.status = statusOf(status);
            exit.wall = Clock::now() - started_;
            exit_ = exit;
        } else if ((done < 0 && errno != EINTR) || Clock::now() >= deadline) {
            // Not ours to reap (never happens for a child we started), or still running.
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return exit_;
}

ChildProcess::Exit ChildProcess::wait() {
    while (!exit_) {
        Exit exit;
        int status = 0;
        const pid_t done = wait4(pid_, &status, 0, &exit.usage);
        if (done == pid_) {
            exit.status = statusOf(status);
            exit.wall = Clock::now() - started_;
            exit_ = exit;
        } else if (done < 0 && errno != EINTR) {
            // Nothing can be reaped: exit_ stays empty and the caller gets a default Exit with
            // status -1.
            break;
        }
    }
    return exit_.value_or(Exit{});
}

}  // namespace testing_support
