// urg-latency: how long a change in front of the scanner takes to reach the shared image. It runs the
// program with one simulated scanner on 127.0.0.1 whose scene switches at known times (a person steps into
// the calibrated field and out again), reads the shared image "URG", timestamps the first frame that shows
// each switch and prints the distribution in milliseconds and in frame periods.
//   urg-latency PROGRAM [--switches N] [--interval MS]
#include "Scanner.h"
#include "SpoutFrameReceiver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One to three metres ahead, a metre to each side; the walls lie outside it. The shared image (960 by 240)
// holds the upper part of the blob image, the far end of the field, where the person stands.
const char* const field = "<CALIBRATION_DATA>\n"
                          "    <PT_PAIR><SRC_X>3000</SRC_X><SRC_Y>1000</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>3000</SRC_X><SRC_Y>-1000</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>1000</SRC_X><SRC_Y>-1000</SRC_Y></PT_PAIR>\n"
                          "    <PT_PAIR><SRC_X>1000</SRC_X><SRC_Y>1000</SRC_Y></PT_PAIR>\n"
                          "</CALIBRATION_DATA>\n";

urgsim::Scene room(bool withPerson) {
    urgsim::Scene scene = urgsim::Scene::defaultRoom();
    scene.objects.clear();
    if (withPerson) scene.objects.push_back({250, 0, {{2700, 0}}});
    return scene;
}

// A blob anywhere: the field is black without the person.
bool showsPerson(const SpoutFrame& frame) {
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        if (frame.pixels[i] > 24 || frame.pixels[i + 1] > 24 || frame.pixels[i + 2] > 24) return true;
    }
    return false;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

pid_t startProgram(const fs::path& program, const fs::path& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stdout);
        if (out) dup2(fileno(stdout), STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void stopProgram(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: urg-latency PROGRAM [--switches N] [--interval MS]\n");
        return 2;
    }
    int switches = 20;
    int intervalMs = 600;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--switches" && value > 0 && value <= 200) {
            switches = value;
        } else if (option == "--interval" && value >= 100 && value <= 5000) {
            intervalMs = value;
        } else {
            std::fprintf(stderr, "urg-latency: %s %s: expected --switches 1-200 or --interval 100-5000\n", argv[i],
                         argv[i + 1]);
            return 2;
        }
    }

    // Said at once: nothing else is printed until the results.
    std::printf("urg-latency: measuring the time from a scan to the shared image: the program with one simulated "
                "scanner whose scene switches %d times, %d ms apart, from 2 s after its first frames; about %d s, "
                "longer on a busy machine, where the start-up takes longest\n",
                switches, intervalMs, 3 + switches * intervalMs / 1000);
    std::fflush(stdout);

    urgsim::ScannerOptions options;
    urgsim::SensorModel::byName("UTM-30LX", options.model);
    options.scene = room(false);
    urgsim::Scanner scanner(options);
    std::string error;
    if (!scanner.start(error)) {
        std::fprintf(stderr, "urg-latency: the simulated scanner did not start: %s\n", error.c_str());
        return 1;
    }

    // The program's data folder sits next to it: a copy of the program in a folder of its own.
    const fs::path folder = fs::temp_directory_path() / ("urg-latency-" + std::to_string(getpid()));
    fs::create_directories(folder / "data" / "settings");
    fs::copy_file(argv[1], folder / "urgcalib");
    std::ofstream(folder / "data" / "settings" / "urg_0.xml")
        << "<Main>\n\t<URG_Controller>\n\t\t<IP>127.0.0.1</IP>\n\t\t<Port>" << scanner.port()
        << "</Port>\n\t</URG_Controller>\n</Main>\n";
    std::ofstream(folder / "data" / "settings" / "urg_homo_0.xml") << field;
    const pid_t program = startProgram(folder / "urgcalib", folder / "program.log");

    SpoutFrameReceiver receiver;
    receiver.setSenderName("URG");
    SpoutFrame frame;
    std::vector<double> latencies;
    std::int64_t firstFrameNanos = 0, lastFrameNanos = 0;
    uint64_t firstNumber = 0, lastNumber = 0;
    auto receive = [&] {
        if (receiver.receive(frame) != SpoutFrameReceiver::Status::NewFrame) return false;
        if (firstNumber == 0) firstNumber = frame.number, firstFrameNanos = std::int64_t(frame.timeNanos);
        lastNumber = frame.number, lastFrameNanos = std::int64_t(frame.timeNanos);
        return true;
    };

    // Up and connected: the shared image exists and frames come.
    const auto startDeadline = Clock::now() + std::chrono::seconds(20);
    while (firstNumber == 0 && Clock::now() < startDeadline) {
        receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));

    bool person = false;
    for (int i = 0; i < switches && firstNumber != 0; ++i) {
        person = !person;
        scanner.setScene(room(person));
        const auto deadline = Clock::now() + std::chrono::milliseconds(intervalMs);
        bool seen = false;
        while (Clock::now() < deadline) {
            if (receive() && !seen && scanner.sceneSentNanos() != 0 && showsPerson(frame) == person) {
                latencies.push_back(double(std::int64_t(frame.timeNanos) - scanner.sceneSentNanos()) / 1e6);
                seen = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!seen) std::printf("switch %d (%s): not seen within %d ms\n", i + 1, person ? "in" : "out", intervalMs);
    }
    stopProgram(program);
    scanner.stop();

    if (latencies.empty()) {
        std::fprintf(stderr, "urg-latency: no switch reached the shared image; see %s\n",
                     (folder / "program.log").c_str());
        return 1;
    }
    fs::remove_all(folder);
    const double periodMs = double(lastFrameNanos - firstFrameNanos) / 1e6 / double(lastNumber - firstNumber);
    const double low = percentile(latencies, 0), median = percentile(latencies, 0.5), p95 = percentile(latencies, 0.95);
    std::printf("scan to shared image, %zu of %d switches: min %.1f ms, median %.1f ms, p95 %.1f ms\n",
                latencies.size(), switches, low, median, p95);
    std::printf("frame period %.1f ms (%.1f fps): min %.2f, median %.2f, p95 %.2f frame periods\n", periodMs,
                1000 / periodMs, low / periodMs, median / periodMs, p95 / periodMs);
    return 0;
}
