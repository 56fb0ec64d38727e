#pragma once
// What the simulated scanner sees: walls and round objects moving along paths, in millimetres, with the
// sensor at the origin looking along +x and angles growing counter-clockwise.
#include <istream>
#include <string>
#include <vector>

namespace urgsim {

struct Point {
    double x = 0;
    double y = 0;
};

struct Wall {
    Point from;
    Point to;
};

// Walks its path from the first point to the last and back again, at `speed` millimetres per second.
struct RoundObject {
    double radius = 0;
    double speed = 0;
    std::vector<Point> path;

    Point positionAt(double seconds) const;
};

class Scene {
public:
    std::vector<Wall> walls;
    std::vector<RoundObject> objects;
    double noise = 0; // standard deviation of the measured distance, millimetres

    // A room of 4.8 m by 5 m around the sensor, with one person walking across it.
    static Scene defaultRoom();

    // The format is described in the simulator's README. On failure, error names the line and the fault.
    static bool parse(std::istream& in, const std::string& sourceName, Scene& scene, std::string& error);
    static bool load(const std::string& path, Scene& scene, std::string& error);

    // Distance to the nearest surface along the ray at `angle` (radians), objects placed at `positions`
    // (one per object); negative when the ray hits nothing.
    double castRay(double angle, const std::vector<Point>& positions) const;
    std::vector<Point> positionsAt(double seconds) const;
};

} // namespace urgsim
