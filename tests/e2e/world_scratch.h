// What end-to-end tests of world files and the control pipe share: a folder of the test's
// own files, and the named pipe a host makes for --world-control.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/files.h"

namespace e2e {

// A folder of this test's own files.
class Scratch {
public:
    Scratch() : dir_("brindle-world-e2e") {}
    std::filesystem::path file(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

private:
    testing_support::ScratchDir dir_;
};

// The named pipe a host makes for --world-control, and its writing end.
class ControlFifo {
public:
    explicit ControlFifo(const Scratch& scratch) : path_(scratch.path("control")) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    }
    ~ControlFifo() {
        if (fd_ >= 0) close(fd_);
    }
    std::string path() const { return path_.string(); }
    // Writes a line, opening the pipe first once the bridge has its reading end open.
    void send(const std::string& line) {
        for (int i = 0; fd_ < 0 && i < 1000; ++i) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(fd_, 0) << "the bridge never opened " << path_;
        const std::string bytes = line + "\n";
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace e2e
