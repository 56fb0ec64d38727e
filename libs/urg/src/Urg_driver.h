#pragma once
// A URG-series scanner over Ethernet, speaking SCIP 2.0.
// Steps count from the sensor's front (step 0 = front, positive counter-clockwise seen from above).
#include <string>
#include <string_view>
#include <vector>

#include "Lidar.h"
#include "LineReader.h"
#include "ScanReplyParser.h"
#include "TcpSocket.h"

namespace qrk {

class Urg_driver : public Lidar {
public:
    enum { Default_port = 10940 };

    Urg_driver();
    ~Urg_driver() override;
    Urg_driver(const Urg_driver&) = delete;
    Urg_driver& operator=(const Urg_driver&) = delete;

    const char* what() const override;
    // Why the last open could not connect, beside its "could not open ethernet port.": an errno value, such as
    // ECONNREFUSED, ENETUNREACH, EHOSTUNREACH, or ETIMEDOUT when nothing answered within the connect time.
    // 0 when it connected, or failed before trying.
    int connect_error() const;

    // Connects (numeric IPv4 address, about 2 s at most), stops any running measurement and reads the
    // sensor's parameters; the scanning range becomes the whole sensor. Only Ethernet is supported.
    bool open(const char* device_name, long port = Default_port, connection_type_t type = Ethernet) override;
    void close() override;
    bool is_open() const override;

    // Continuous distances (MD). scan_times <= 0 or >= 100: until stopped. skip_scan 0..9.
    bool start_measurement(measurement_type_t type = Distance, int scan_times = Infinity_times,
                           int skip_scan = 0) override;
    // The next scan: one distance in millimetres per data index of the range. Waits at most about
    // 16 scan periods. On failure `data` is left as it was.
    bool get_distance(std::vector<long>& data, long* time_stamp = nullptr) override;
    // Sends QT and reads past the scans still in flight up to its reply.
    void stop_measurement() override;

    // first/last in steps from the front; skip_step groups that many steps into one value (0 and 1: none).
    // Takes effect at the next start_measurement.
    bool set_scanning_parameter(int first_step, int last_step, int skip_step = 0) override;

    double index2rad(int index) const override;
    double step2deg(int step) const override;
    int deg2step(double degree) const override;
    int min_step() const override;
    int max_step() const override;
    long min_distance() const override;
    long max_distance() const override;

private:
    double step2rad(int step) const;
    bool fail(const char* error);
    bool failRead(LineReader::Result result);
    bool sendCommand(std::string_view command);
    // Skips lines up to `echo`, checks the status line and collects the reply's lines up to its end.
    bool readReply(std::string_view echo, std::string& status, std::vector<std::string>* lines, int timeoutMs);
    bool stopAndSwitchToScip2();
    bool readParameters();
    int scanPeriodMs() const;

    TcpSocket socket_;
    LineReader reader_;
    ScanReplyParser parser_;
    const char* error_;
    int connectError_ = 0;
    bool echoSeen_ = false; // the last readReply found its echo (the sensor understood the line)

    long dmin_ = 0;
    long dmax_ = 0;
    int ares_ = 0;
    int amin_ = 0;
    int amax_ = 0;
    int afrt_ = 0;
    int scanRpm_ = 0;

    int firstStep_ = 0;
    int lastStep_ = 0;
    int skipStep_ = 0;

    bool measuring_ = false;
    int skipScan_ = 0;
};

} // namespace qrk
