#pragma once
// The common face of a range scanner: connection, measurement, and the angle and distance limits.
#include <vector>

namespace qrk {

class Lidar {
public:
    enum measurement_type_t { Distance };
    enum connection_type_t { Serial, Ethernet };
    enum { Infinity_times = -1 };

    virtual ~Lidar() = default;

    // The last error as a short text ("no error." when the last operation succeeded).
    virtual const char* what() const = 0;

    virtual bool open(const char* device_name, long port, connection_type_t type) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    virtual bool start_measurement(measurement_type_t type = Distance, int scan_times = Infinity_times,
                                   int skip_scan = 0) = 0;
    virtual bool get_distance(std::vector<long>& data, long* time_stamp = nullptr) = 0;
    virtual void stop_measurement() = 0;

    virtual bool set_scanning_parameter(int first_step, int last_step, int skip_step = 0) = 0;

    virtual double index2rad(int index) const = 0;
    virtual double step2deg(int step) const = 0;
    virtual int deg2step(double degree) const = 0;
    virtual int min_step() const = 0;
    virtual int max_step() const = 0;
    virtual long min_distance() const = 0;
    virtual long max_distance() const = 0;
};

} // namespace qrk
