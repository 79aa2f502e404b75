// The control pipe's reader on a real named pipe: lines applied as they arrive, writers that
// come and go, bad lines told with their number, and a stop() that never waits for a writer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <sim/world_control.h>

#include "support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ControlPipe : public testing_support::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        dir_ = fs::temp_directory_path() / ("brindle-control-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        fifo_ = dir_ / "control";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        std::string error;
        driver_ = sim::WorldDriver::installText(R"({"cameras":[{"maker":"canon","serial":"CA01"}]})", "w.json", error,
                                                [this](const std::string& message) {
                                                    std::lock_guard lock(mutex_);
                                                    reports_.push_back(message);
                                                });
        ASSERT_TRUE(driver_) << error;
    }

    void TearDown() override {
        pipe_.reset();
        driver_.reset();
        fs::remove_all(dir_);
        SimTest::TearDown();
    }

    void open(const fs::path& path) {
        std::string error;
        pipe_ = sim::ControlPipe::open(path.string(), *driver_, error);
        ASSERT_TRUE(pipe_) << error;
        pipe_->start();
    }

    // A writer end of the pipe, opened as a host opens it.
    static int writer(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }
    static void write(int fd, std::string_view bytes) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    static std::size_t cameras() { return sim::world().deviceIds().size(); }
    static std::wstring canonId() { return sim::CameraSpec::canon(L"CA01").deviceId; }
    static bool eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(10ms);
        return done();
    }
    std::vector<std::string> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    fs::path dir_;
    fs::path fifo_;
    std::unique_ptr<sim::WorldDriver> driver_;
    std::unique_ptr<sim::ControlPipe> pipe_;
    std::mutex mutex_;
    std::vector<std::string> reports_;
};

TEST_F(ControlPipe, AppliesLinesAsTheyArriveFromWritersThatComeAndGo) {
    open(fifo_);
    int fd = writer(fifo_);
    write(fd, R"({"plug":{"maker":"nikon","serial":"NK01"}})"
              "\n");
    EXPECT_TRUE(eventually([] { return cameras() == 2; }));
    // Half a line, then the rest: one line.
    write(fd, R"({"plug":{"maker":"sony",)");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cameras(), 2u);
    write(fd, R"("serial":"SY01"}})"
              "\r\n\n   \n");
    EXPECT_TRUE(eventually([] { return cameras() == 3; }));
    // Bad lines are told with their number and change nothing.
    write(fd, "{\"unplug\":\"XX01\"}\nnot json\n");
    EXPECT_TRUE(eventually([this] { return reports().size() == 2; }));
    ::close(fd);

    // The next writer goes on; its last line needs no line feed.
    fd = writer(fifo_);
    write(fd, R"({"unplug":"CA01"})");
    ::close(fd);
    EXPECT_TRUE(eventually([] { return cameras() == 2; }));
    const std::string path = fifo_.string();
    EXPECT_EQ(reports(), (std::vector<std::string>{path + R"(:5: unplug: no camera has the serial "XX01")",
                                                   path + ":6: not JSON: column 1: invalid literal"}));
}

// Writers that come and go as fast as they can, one opening while another closes: the pipe
// always has its reader, so no write fails (a writer would otherwise die of SIGPIPE), and
// every line is applied. (Writers at the same time write whole lines, each in one write.)
TEST_F(ControlPipe, WritersComingAndGoingNeverFindItWithoutItsReader) {
    constexpr int kWriters = 4;
    constexpr int kLinesEach = 150;
    open(fifo_);
    const auto before = sim::world().objects(canonId()).size();
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::atomic<int> failedWrites{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLinesEach; ++i) {
                const int fd = writer(fifo_);
                const std::string line = R"({"add_object":{"serial":"CA01","object_id":"w)" + std::to_string(w) + "-" +
                                         std::to_string(i) +
                                         R"("}})"
                                         "\n";
                if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ++failedWrites;
                if (fd >= 0) ::close(fd);
            }
        });
    }
    for (auto& t : writers) t.join();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_TRUE(eventually([&] {
        return sim::world().objects(canonId()).size() == before + std::size_t{kWriters} * kLinesEach;
    })) << sim::world().objects(canonId()).size() - before
        << " of " << kWriters * kLinesEach << " lines applied";
    EXPECT_TRUE(reports().empty()) << reports().front();
}

TEST_F(ControlPipe, StopsAtOnceWithNoWriterOrASilentOne) {
    open(fifo_);
    auto start = Clock::now();
    pipe_->stop();
    EXPECT_LT(Clock::now() - start, 1s);

    open(fifo_);
    const int fd = writer(fifo_);
    write(fd, R"({"unplug":)");  // and nothing more
    start = Clock::now();
    pipe_->stop();
    EXPECT_LT(Clock::now() - start, 1s);
    ::close(fd);
    EXPECT_EQ(cameras(), 1u);
}

// An over-long line is dropped whole, with one report; the lines after it count.
TEST_F(ControlPipe, DropsOverlongLines) {
    open(fifo_);
    const int fd = writer(fifo_);
    write(fd, std::string(3 << 20, ' ') +
                  "x\n"
                  R"({"unplug":"CA01"})"
                  "\n");
    ::close(fd);
    EXPECT_TRUE(eventually([] { return cameras() == 0; }));
    EXPECT_EQ(reports(), std::vector<std::string>{fifo_.string() + ":1: longer than 1 MiB; ignored"});
}

// A plain file is read once, to its end.
TEST_F(ControlPipe, ReadsAPlainFileOnce) {
    const fs::path file = dir_ / "actions.jsonl";
    std::ofstream(file) << R"({"plug":{"maker":"nikon","serial":"NK01"}})"
                           "\n"
                           R"({"unplug":"CA01"})"
                           "\n";
    open(file);
    EXPECT_TRUE(eventually([] {
        return sim::world().deviceIds() == std::vector<std::wstring>{sim::CameraSpec::nikon(L"NK01").deviceId};
    }));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(reports().empty()) << reports().front();  // no second reading: NK01 would be plugged again
}

TEST_F(ControlPipe, OpenSaysWhatIsWrong) {
    std::string error;
    EXPECT_FALSE(sim::ControlPipe::open((dir_ / "missing").string(), *driver_, error));
    EXPECT_EQ(error, (dir_ / "missing").string() + ": cannot open it: No such file or directory");
    EXPECT_FALSE(sim::ControlPipe::open(dir_.string(), *driver_, error));
    EXPECT_EQ(error, dir_.string() + ": cannot read it: Is a directory");
}

}  // namespace
