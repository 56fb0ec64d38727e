// The urg-sim program as a user runs it: arguments, its printed address, serving the driver, stopping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Urg_driver.h"

// Declared here so that posix_spawn hands the child the same environment as the test.
extern char** environ;

namespace {

// An unset variable gives an empty string instead of null, so the result can always be
// concatenated into a path.
std::string fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Owns one urg-sim child and the read end of a pipe that carries the child's standard output and
// error together; the destructor kills and reaps the child unless finish already did.
class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> args) {
        const std::string program = fromEnv("URGCALIB_BINARY_DIR") + "/bin/urg-sim";
        // The program path becomes argv[0]; the char pointers point into args, which outlives the
        // spawn call.
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        // If the pipe cannot be made, pid_ stays -1, so started() reports the failure.
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both descriptors 1 and 2 go to the one pipe, so the banner and error messages are
        // searched as one text.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent closed its write end, so read returns 0 once the child's copies close, which
        // ends readUntil early.
        output_ = out[0];
    }
    ~SimulatorProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    // Reads output until `text` appears (or the output ends, or 30 s pass: only a hang takes that long);
    // returns everything read so far.
    std::string readUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (printed_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            // The 100 ms poll makes the loop check the deadline even while the child prints
            // nothing.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[1024];
            ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) break;
            printed_.append(buffer, static_cast<size_t>(got));
        }
        return printed_;
    }
    // Sends `signal` (0: none) and returns the exit status, or -1.
    int finish(int signal) {
        if (signal) ::kill(pid_, signal);
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, 0);
        // Clearing pid_ keeps the destructor from signalling a process that is already reaped.
        pid_ = -1;
        // A child ended by a signal, or a failed wait, gives -1 rather than an exit code.
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string printed_;
};

TEST(SimulatorProgram, ServesTheDriverFromASceneFileAndStopsOnSigterm) {
    const std::string scene = fromEnv("URGCALIB_SOURCE_DIR") + "/tools/urg-sim/scenes/corridor.txt";
    // Port 0 lets the system pick a free port; the banner reports which.
    SimulatorProcess sim({"--listen", "127.0.0.1:0", "--model", "UTM-30LX", "--scene", scene, "--seed", "3"});
    ASSERT_TRUE(sim.started());
    const std::string banner = sim.readUntil(" as UTM-30LX\n");
    const std::string marker = "listening on 127.0.0.1:";
    const size_t at = banner.find(marker);
    ASSERT_NE(at, std::string::npos) << banner;
    // atoi stops at the first non-digit, so only the port number after the marker is read.
    const int port = std::atoi(banner.c_str() + at + marker.size());
    ASSERT_GT(port, 0);

    qrk::Urg_driver driver;
    ASSERT_TRUE(driver.open("127.0.0.1", port, qrk::Lidar::Ethernet)) << driver.what();
    ASSERT_TRUE(driver.start_measurement()) << driver.what();
    std::vector<long> data;
    ASSERT_TRUE(driver.get_distance(data)) << driver.what();
    // 1081 readings are steps 0 to 1080 of this model, the whole scan.
    ASSERT_EQ(data.size(), 1081u);
    // With 1440 steps per turn, 360 steps from the front step 540 is 90 degrees.
    EXPECT_NEAR(data[540 + 360], 1500, 30); // the corridor's left wall at +90 degrees
    EXPECT_NEAR(data[540 - 360], 1500, 30);
    driver.stop_measurement();
    driver.close();

    EXPECT_NE(sim.readUntil("disconnected").find("client 127.0.0.1:"), std::string::npos);
    // SIGTERM must end the program with exit status 0.
    EXPECT_EQ(sim.finish(SIGTERM), 0);
}

TEST(SimulatorProgram, RefusesBadArgumentsWithAReason) {
    const std::string missing = fromEnv("URGCALIB_BINARY_DIR") + "/no-such-scene.txt";
    const std::string badScene = fromEnv("URGCALIB_BINARY_DIR") + "/bad-scene.txt";
    std::ofstream(badScene) << "wall 0 0 1000 0\ndoor 1 2\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--model", "UTM-31LX"}, "unknown model UTM-31LX"},
        {{"--listen", "127.0.0.1"}, "--listen wants ADDR:PORT"},
        {{"--model", "UTM-30LX", "--scene", missing}, "no-such-scene.txt: cannot be read"},
        {{"--model", "UTM-30LX", "--scene", badScene}, "bad-scene.txt:2: unknown keyword 'door'"},
        {{"--model", "UTM-30LX", "--faults", "drop@0"}, "fault 'drop@0'"},
        {{"--model", "UTM-30LX", "--listen", "localhost:0"}, "not a numeric IPv4 address"},
    };
    for (const Case& c : cases) {
        SimulatorProcess sim(c.args);
        ASSERT_TRUE(sim.started());
        EXPECT_NE(sim.readUntil(c.message).find(c.message), std::string::npos) << c.message;
        // finish(0) sends no signal and waits for the program to exit by itself with a nonzero
        // status.
        EXPECT_NE(sim.finish(0), 0) << c.message;
    }
}

} // namespace
