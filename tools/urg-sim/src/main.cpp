// urg-sim: a simulated URG scanner speaking SCIP 2.0 over TCP, for trying the program without a scanner.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Scanner.h"

namespace {

// Prints the help to the given stream; the model list comes from SensorModel::names, so it always
// matches the models byName accepts.
void usage(FILE* to) {
    std::fprintf(to, "usage: urg-sim [--listen ADDR:PORT] --model MODEL [--scene FILE] [--faults SPEC] [--seed N]\n"
                     "  --listen ADDR:PORT  numeric IPv4 address and port to serve on (default 127.0.0.1:10940)\n"
                     "  --model MODEL       one of:");
    for (const std::string& name : urgsim::SensorModel::names()) std::fprintf(to, " %s", name.c_str());
    std::fprintf(to,
                 "\n  --scene FILE        walls and moving objects (default: a room with one walking person)\n"
                 "  --faults SPEC       KIND@AT[/LENGTH],... with KIND checksum|silence|drop|garbage|refuse|trickle,\n"
                 "                      AT a scan number N or a time Nms, LENGTH Nms (or a scan count for checksum)\n"
                 "  --seed N            seed of the measurement noise and the garbage (default 1)\n");
}

bool parseListen(const std::string& text, std::string& address, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::atoi(digits.c_str());
    address = text.substr(0, colon);
    return port <= 65535;
}

} // namespace

int main(int argc, char** argv) {
    urgsim::ScannerOptions options;
    options.port = 10940;
    std::string modelName;
    // Every flag except --help consumes the next argument as its value; a flag left without one
    // ends the run with status 2, like every other usage error.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "urg-sim: %s needs a value\n", flag.c_str());
            usage(stderr);
            return 2;
        }
        const std::string value = argv[++i];
        std::string error;
        if (flag == "--listen") {
            if (!parseListen(value, options.address, options.port)) {
                std::fprintf(stderr, "urg-sim: --listen wants ADDR:PORT, got '%s'\n", value.c_str());
                return 2;
            }
        } else if (flag == "--model") {
            // The model is only looked up after all arguments are read, so it may come in any
            // position and the last one given wins.
            modelName = value;
        } else if (flag == "--scene") {
            if (!urgsim::Scene::load(value, options.scene, error)) {
                std::fprintf(stderr, "urg-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (flag == "--faults") {
            if (!urgsim::FaultPlan::parse(value, options.faults, error)) {
                std::fprintf(stderr, "urg-sim: %s\n", error.c_str());
                return 2;
            }
        } else if (flag == "--seed") {
            char* end = nullptr;
            const unsigned long seed = std::strtoul(value.c_str(), &end, 10);
            // The empty check is needed because strtoul on "" leaves end at the terminator and
            // would pass as 0. The upper bound keeps the value within 32 bits where unsigned long
            // is wider.
            if (value.empty() || *end != '\0' || seed > 0xFFFFFFFFul) {
                std::fprintf(stderr, "urg-sim: --seed wants a number, got '%s'\n", value.c_str());
                return 2;
            }
            options.seed = static_cast<unsigned>(seed);
        } else {
            std::fprintf(stderr, "urg-sim: unknown option %s\n", flag.c_str());
            usage(stderr);
            return 2;
        }
    }
    // An empty name also fails byName, and then gets its own "required" message.
    if (!urgsim::SensorModel::byName(modelName, options.model)) {
        std::fprintf(stderr, "urg-sim: %s\n",
                     modelName.empty() ? "--model is required" : ("unknown model " + modelName).c_str());
        usage(stderr);
        return 2;
    }
    options.log = [](const std::string& line) {
        std::printf("urg-sim: %s\n", line.c_str());
        // Flushing each line keeps the log prompt when stdout is a pipe or file.
        std::fflush(stdout);
    };

    // Serve until interrupted; the signals are taken synchronously so the scanner thread never sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask is set before the Scanner exists, so any thread it starts inherits the block and
    // the signals stay pending for sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    urgsim::Scanner scanner(options);
    std::string error;
    // Start failures exit with 1, apart from the usage errors' 2.
    if (!scanner.start(error)) {
        std::fprintf(stderr, "urg-sim: %s\n", error.c_str());
        return 1;
    }
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; which one is not used.
    sigwait(&signals, &received);
    scanner.stop();
    std::printf("urg-sim: stopped after %ld scans\n", scanner.scansSent());
    return 0;
}
