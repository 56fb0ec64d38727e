/*
 * Drives a URG-series scanner over TCP with SCIP 2.0 commands. open connects, stops the sensor
 * with QT (switching a SCIP 1.1 sensor over first when needed), reads PP parameters and sets the
 * range to the whole sensor. start_measurement sends MD with the stored range. get_distance then
 * feeds lines from LineReader into ScanReplyParser until a whole scan decodes. Every command reply
 * goes through readReply, which skips lines up to the echo, checks the status line and collects
 * the body up to the empty line. Each failure stores a fixed message in error_, which what()
 * returns.
 */
#include "Urg_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ScipCodec.h"

namespace qrk {

namespace {
constexpr int kConnectTimeoutMs = 2000;
constexpr int kCommandTimeoutMs = 1000;
// get_distance waits this many scan periods, multiplied by 1 + skip_scan.
constexpr int kScanPeriodsBeforeTimeout = 16;
constexpr size_t kMaxParameterLines = 16;
constexpr int kMaxProtocolStep = 9999;               // steps are sent as 4 digits
constexpr long kMaxEncodedDistance = (1L << 18) - 1; // 3 characters of 6 bits

const char* const kNoError = "no error.";
const char* const kNotConnected = "not connected.";
const char* const kInvalidResponse = "invalid response.";
const char* const kNoResponse = "no response.";
const char* const kSendError = "send error.";
const char* const kReceiveError = "receive error.";
const char* const kChecksumError = "checksum error.";
const char* const kInvalidParameter = "invalid parameter.";
const char* const kTypeMismatch = "measurement type mismatch.";
const char* const kOpenFailed = "could not open ethernet port.";
const char* const kScanningParameterError = "scanning parameter error.";
const char* const kUnknownError = "unknown error.";

using Clock = std::chrono::steady_clock;
Clock::time_point after(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}
} // namespace

Urg_driver::Urg_driver() : error_(kNoError) {}

Urg_driver::~Urg_driver() {
    close();
}

const char* Urg_driver::what() const {
    return error_;
}

int Urg_driver::connect_error() const {
    return connectError_;
}

bool Urg_driver::fail(const char* error) {
    error_ = error;
    return false;
}

bool Urg_driver::failRead(LineReader::Result result) {
    switch (result) {
    case LineReader::Result::TimedOut: return fail(kNoResponse);
    case LineReader::Result::TooLong: return fail(kInvalidResponse);
    default: return fail(kReceiveError);
    }
}

bool Urg_driver::sendCommand(std::string_view command) {
    if (!socket_.sendAll(command, after(kCommandTimeoutMs))) return fail(kSendError);
    return true;
}

bool Urg_driver::readReply(std::string_view echo, std::string& status, std::vector<std::string>* lines, int timeoutMs) {
    const auto deadline = after(timeoutMs);
    std::string_view line;
    // Cleared first, so a failure before the echo tells stopAndSwitchToScip2 that the sensor gave
    // no recognisable reply.
    echoSeen_ = false;
    for (;;) { // whatever precedes the echo (scans still in flight, a reply to a flushed line) is skipped
        auto result = reader_.readLine(socket_.fd(), deadline, line);
        if (result != LineReader::Result::Line) return failRead(result);
        if (line == echo) break;
    }
    echoSeen_ = true;
    auto result = reader_.readLine(socket_.fd(), deadline, line);
    if (result != LineReader::Result::Line) return failRead(result);
    // A status line is two characters plus their checksum. Any other length, or a bad checksum,
    // leaves status empty, so comparisons with "00" fail.
    const bool statusValid = line.size() == 3 && scip::hasValidChecksum(line);
    const bool statusChecksumBad = line.size() == 3 && !statusValid;
    status.assign(line.data(), statusValid ? 2 : 0);

    size_t count = 0;
    for (;;) {
        result = reader_.readLine(socket_.fd(), deadline, line);
        if (result != LineReader::Result::Line) return failRead(result);
        if (line.empty()) break;
        // A caller passing nullptr expects an empty body. More than 16 lines are refused as well.
        if (!lines || ++count > kMaxParameterLines) return fail(kInvalidResponse);
        lines->emplace_back(line);
    }
    // Status errors are reported only after the reply's closing empty line has been read, so the
    // next command's reply starts clean.
    if (statusChecksumBad) return fail(kChecksumError);
    if (!statusValid) return fail(kInvalidResponse);
    return true;
}

bool Urg_driver::stopAndSwitchToScip2() {
    // An empty line first ends any half-received command on the sensor's side.
    if (!sendCommand("\nQT\n")) return false;
    std::string status;
    bool replied = readReply("QT", status, nullptr, kCommandTimeoutMs);
    if (replied && status == "00") return true;
    // With no echo there was no usable reply, so the SCIP 1.1 fallback is not tried. An echo
    // followed by any other failure goes on to it.
    if (!echoSeen_) return false;

    // A sensor still in SCIP 1.1 refuses QT: switch it, then stop it.
    if (!sendCommand("SCIP2.0\n")) return false;
    // The status of SCIP2.0 is not checked; only the QT that follows must answer "00".
    if (!readReply("SCIP2.0", status, nullptr, kCommandTimeoutMs)) return false;
    if (!sendCommand("QT\n")) return false;
    if (!readReply("QT", status, nullptr, kCommandTimeoutMs)) return false;
    if (status != "00") return fail(kInvalidResponse);
    return true;
}

bool Urg_driver::readParameters() {
    if (!sendCommand("PP\n")) return false;
    std::string status;
    std::vector<std::string> lines;
    if (!readReply("PP", status, &lines, kCommandTimeoutMs)) return false;
    if (status != "00") return fail(kInvalidResponse);

    // -1 marks a key that never came, and each one then fails the sane test below. A repeated key
    // keeps its last value.
    long dmin = -1, dmax = -1, ares = -1, amin = -1, amax = -1, afrt = -1, scan = -1;
    for (const std::string& text : lines) {
        std::string_view key, value;
        auto kind = scip::splitParameterLine(text, key, value);
        if (kind == scip::ParameterLine::BadChecksum) return fail(kChecksumError);
        if (kind == scip::ParameterLine::Malformed) return fail(kInvalidResponse);
        long* target = key == "DMIN"   ? &dmin
                       : key == "DMAX" ? &dmax
                       : key == "ARES" ? &ares
                       : key == "AMIN" ? &amin
                       : key == "AMAX" ? &amax
                       : key == "AFRT" ? &afrt
                       : key == "SCAN" ? &scan
                                       : nullptr;
        if (!target) continue; // MODL and any further line
        *target = scip::parseDecimal(value);
        if (*target < 0) return fail(kInvalidResponse);
    }
    // Values that the angle and range arithmetic can trust.
    const bool sane = dmin >= 0 && dmax > dmin && dmax <= kMaxEncodedDistance && ares > 0 && ares <= 65536 &&
                      amin >= 0 && amin <= afrt && afrt <= amax && amax <= kMaxProtocolStep && amax - amin < ares &&
                      scan > 0 && scan <= 60000;
    if (!sane) return fail(kInvalidResponse);

    dmin_ = dmin;
    dmax_ = dmax;
    ares_ = static_cast<int>(ares);
    amin_ = static_cast<int>(amin);
    amax_ = static_cast<int>(amax);
    afrt_ = static_cast<int>(afrt);
    scanRpm_ = static_cast<int>(scan);
    // With the example above, the steps run from -540 to 540, front-relative.
    firstStep_ = amin_ - afrt_;
    lastStep_ = amax_ - afrt_;
    skipStep_ = 0;
    return true;
}

bool Urg_driver::open(const char* device_name, long port, connection_type_t type) {
    close();
    connectError_ = 0;
    if (type != Ethernet || port < 1 || port > 65535) return fail(kInvalidParameter);
    connectError_ = socket_.connect(device_name, static_cast<int>(port), kConnectTimeoutMs);
    if (connectError_ != 0) return fail(kOpenFailed);
    if (!stopAndSwitchToScip2() || !readParameters()) {
        const char* error = error_;
        close();
        return fail(error);
    }
    error_ = kNoError;
    return true;
}

void Urg_driver::close() {
    socket_.close();
    reader_.reset();
    measuring_ = false;
}

bool Urg_driver::is_open() const {
    return socket_.isOpen();
}

bool Urg_driver::set_scanning_parameter(int first_step, int last_step, int skip_step) {
    if (!is_open()) return fail(kNotConnected);
    // Adding afrt_ must give a protocol step from 0 to amax_. skip_step must fit the two digits of
    // MD.
    if (first_step < -afrt_ || last_step > amax_ - afrt_ || first_step > last_step || skip_step < 0 || skip_step > 99)
        return fail(kScanningParameterError);
    firstStep_ = first_step;
    lastStep_ = last_step;
    skipStep_ = skip_step;
    return true;
}

int Urg_driver::scanPeriodMs() const {
    // Rounds 60000 / rpm up: 2300 rpm gives 27 ms. Before any parameters are read, the period is
    // 100 ms.
    return scanRpm_ > 0 ? (60000 + scanRpm_ - 1) / scanRpm_ : 100;
}

bool Urg_driver::start_measurement(measurement_type_t type, int scan_times, int skip_scan) {
    if (!is_open()) return fail(kNotConnected);
    if (type != Distance || skip_scan < 0 || skip_scan > 9) return fail(kInvalidParameter);
    // A running measurement is ended with QT first.
    if (measuring_) stop_measurement();

    // 0 asks for scans until stopped. Any other value fits the two digits of the command.
    const int times = (scan_times < 0 || scan_times >= 100) ? 0 : scan_times;
    char command[32];
    // For example, range -540..540 with afrt 540 and every other field 0 gives "MD0000108000000".
    std::snprintf(command, sizeof command, "MD%04d%04d%02d%01d%02d", firstStep_ + afrt_, lastStep_ + afrt_, skipStep_,
                  skip_scan, times);
    const std::string_view echo(command);
    if (!sendCommand(std::string(echo) + "\n")) return false;
    std::string status;
    if (!readReply(echo, status, nullptr, kCommandTimeoutMs)) return false;
    if (status != "00") {
        const bool rangeRefused = status.size() == 2 && status[0] == '0' && status[1] >= '1' && status[1] <= '7';
        return fail(rangeRefused ? kScanningParameterError : kUnknownError);
    }

    const int cluster = std::max(1, skipStep_);
    // Rounds up: -540..540 with cluster 1 gives 1081 values, and with cluster 3 gives (1080 + 3) /
    // 3 = 361.
    const int count = (lastStep_ - firstStep_ + cluster) / cluster;
    // The first 13 characters are the echo without its two-digit scan count.
    parser_.begin(echo.substr(0, 13), 3, count);
    measuring_ = true;
    skipScan_ = skip_scan;
    error_ = kNoError;
    return true;
}

bool Urg_driver::get_distance(std::vector<long>& data, long* time_stamp) {
    if (!is_open()) return fail(kNotConnected);
    if (!measuring_) return fail(kTypeMismatch);
    // For example, a 25 ms period with skip_scan 0 gives 16 × 25 = 400 ms.
    const auto deadline = after(kScanPeriodsBeforeTimeout * scanPeriodMs() * (1 + skipScan_));
    std::string_view line;
    for (;;) {
        auto result = reader_.readLine(socket_.fd(), deadline, line);
        if (result != LineReader::Result::Line) {
            parser_.abandonReply(); // what arrives later of this reply is stale
            return failRead(result);
        }
        auto parsed = parser_.feed(line);
        if (parsed == ScanReplyParser::Result::Failed) return fail(parser_.error());
        if (parsed == ScanReplyParser::Result::Scan) {
            parser_.decodeInto(data);
            if (time_stamp) *time_stamp = parser_.timeStamp();
            error_ = kNoError;
            return true;
        }
    }
}

void Urg_driver::stop_measurement() {
    if (!is_open() || !measuring_) return;
    measuring_ = false;
    // measuring_ is already false, so a failed send still leaves the driver not measuring.
    if (!sendCommand("QT\n")) return;
    std::string status;
    // Two extra scan periods leave time for scans still in flight to arrive ahead of the QT reply.
    readReply("QT", status, nullptr, kCommandTimeoutMs + 2 * scanPeriodMs());
}

double Urg_driver::step2rad(int step) const {
    // For example, ares 1440 and step 540 give 2π × 540 / 1440 ≈ 2.356 rad.
    return ares_ > 0 ? 2.0 * M_PI * static_cast<double>(step) / static_cast<double>(ares_) : 0.0;
}

double Urg_driver::index2rad(int index) const {
    // For example, firstStep_ -540, skip 3 and index 2 give step -534.
    return step2rad(firstStep_ + index * std::max(1, skipStep_));
}

double Urg_driver::step2deg(int step) const {
    return ares_ > 0 ? 360.0 * static_cast<double>(step) / static_cast<double>(ares_) : 0.0;
}

int Urg_driver::deg2step(double degree) const {
    if (ares_ <= 0) return 0;
    double step = std::isnan(degree) ? 0.0 : degree * static_cast<double>(ares_) / 360.0;
    // Clamped before rounding, so an angle outside the range gives the nearest end. NaN becomes
    // step 0 before the clamp.
    step = std::clamp(step, static_cast<double>(min_step()), static_cast<double>(max_step()));
    return static_cast<int>(std::lround(step));
}

int Urg_driver::min_step() const {
    return amin_ - afrt_;
}
int Urg_driver::max_step() const {
    return amax_ - afrt_;
}
long Urg_driver::min_distance() const {
    return dmin_;
}
long Urg_driver::max_distance() const {
    return dmax_;
}

} // namespace qrk
