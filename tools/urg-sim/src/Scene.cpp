/*
 * Describes the scanner's surroundings and measures them by ray casting from the origin.
 * Scene::parse reads a line-based text description into walls, moving round objects and a noise
 * level, and load wraps it for a file. For each scan, positionsAt places every object on its
 * back-and-forth path, and castRay takes those positions for each angle.
 */
#include "Scene.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace urgsim {

namespace {
// Every parsed number, radii, speeds and noise included, must lie within plus or minus this.
constexpr double kMaxCoordinate = 1e6; // millimetres: a kilometre is plenty for a room
constexpr size_t kMaxItems = 10000;
constexpr size_t kMaxLineLength = 4096;

// Solves the equation below by Cramer's rule, and a near-zero denominator means the ray and wall
// are parallel, which counts as a miss. Example: ray (1, 0) and wall (4000,-2500)-(4000,2500) give
// denominator 5000, t = 4000 and u = 0.5.
double hitSegment(double dx, double dy, const Wall& wall) {
    // origin + t*(dx,dy) = from + u*(to - from), t > 0, 0 <= u <= 1
    const double ex = wall.to.x - wall.from.x, ey = wall.to.y - wall.from.y;
    const double denominator = dx * ey - dy * ex;
    if (std::fabs(denominator) < 1e-12) return -1;
    const double t = (wall.from.x * ey - wall.from.y * ex) / denominator;
    const double u = (wall.from.x * dy - wall.from.y * dx) / denominator;
    if (t <= 0 || u < 0 || u > 1) return -1;
    return t;
}

// Assumes (dx, dy) has unit length, so along is the centre's distance along the ray. Example:
// centre (1000, 0), radius 200, ray (1, 0) give discriminant 40000, root 200 and a hit at 800.
double hitCircle(double dx, double dy, const Point& centre, double radius) {
    const double along = dx * centre.x + dy * centre.y;
    const double discriminant = along * along - (centre.x * centre.x + centre.y * centre.y - radius * radius);
    if (discriminant < 0) return -1;
    const double root = std::sqrt(discriminant);
    if (along - root > 0) return along - root;
    if (along + root > 0) return along + root; // the sensor is inside the object
    return -1;
}

// strtod must consume the whole token, so '12abc' fails, as do non-finite values.
bool parseNumber(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && end && *end == '\0' && std::isfinite(value) && std::fabs(value) <= kMaxCoordinate;
}

bool readNumber(std::istringstream& in, double& value) {
    std::string token;
    return (in >> token) && parseNumber(token, value);
}
} // namespace

// Folds speed times seconds into one round trip of twice the path length, mirrors it on the way
// back, then walks the pieces. Example for the default room's object (length about 4118, 1000
// mm/s): at 1 s it is 24% along its only piece, near (1486, -926).
Point RoundObject::positionAt(double seconds) const {
    if (path.empty()) return {};
    double length = 0;
    for (size_t i = 1; i < path.size(); ++i) length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    if (length <= 0 || speed <= 0) return path.front();
    double s = std::fmod(speed * seconds, 2 * length);
    if (s > length) s = 2 * length - s; // on the way back
    for (size_t i = 1; i < path.size(); ++i) {
        const double piece = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        if (s <= piece && piece > 0) {
            const double f = s / piece;
            return {path[i - 1].x + f * (path[i].x - path[i - 1].x), path[i - 1].y + f * (path[i].y - path[i - 1].y)};
        }
        s -= piece;
    }
    return path.back();
}

Scene Scene::defaultRoom() {
    Scene scene;
    const Point a{-800, -2500}, b{4000, -2500}, c{4000, 2500}, d{-800, 2500};
    scene.walls = {{a, b}, {b, c}, {c, d}, {d, a}};
    scene.objects.push_back({200, 1000, {{1000, -1800}, {3000, 1800}}});
    scene.noise = 3;
    return scene;
}

// Builds into a local scene and assigns it only after every line has parsed, so on failure the
// caller's scene is unchanged. Text after '#' and blank lines are ignored.
bool Scene::parse(std::istream& in, const std::string& sourceName, Scene& scene, std::string& error) {
    Scene result;
    std::string line;
    int number = 0;
    auto failAt = [&](const std::string& what) {
        error = sourceName + ":" + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // Measured before any '#' comment is stripped, so a long comment also fails.
        if (line.size() > kMaxLineLength) return failAt("line too long");
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string keyword;
        if (!(fields >> keyword)) continue;
        // Checked before every keyword, noise included, so at most kMaxItems walls and objects get
        // in.
        if (result.walls.size() + result.objects.size() >= kMaxItems) return failAt("too many walls and objects");

        if (keyword == "wall") {
            Wall wall;
            if (!readNumber(fields, wall.from.x) || !readNumber(fields, wall.from.y) ||
                !readNumber(fields, wall.to.x) || !readNumber(fields, wall.to.y))
                return failAt("wall needs X1 Y1 X2 Y2 (millimetres)");
            result.walls.push_back(wall);
        } else if (keyword == "object") {
            RoundObject object;
            if (!readNumber(fields, object.radius) || object.radius <= 0 || !readNumber(fields, object.speed) ||
                object.speed < 0)
                return failAt("object needs RADIUS > 0 and SPEED >= 0 before its path");
            Point p;
            std::string token;
            // Each remaining token starts an X Y pair, so an odd count of coordinates fails.
            while (fields >> token) {
                if (!parseNumber(token, p.x) || !readNumber(fields, p.y))
                    return failAt("object path needs X Y pairs (millimetres)");
                if (object.path.size() >= kMaxItems) return failAt("object path too long");
                object.path.push_back(p);
            }
            if (object.path.empty()) return failAt("object needs at least one point X Y");
            result.objects.push_back(object);
        } else if (keyword == "noise") {
            if (!readNumber(fields, result.noise) || result.noise < 0)
                return failAt("noise needs SIGMA >= 0 (millimetres)");
        } else {
            return failAt("unknown keyword '" + keyword + "' (wall, object or noise)");
        }
        std::string extra;
        // Object lines skip this check, because their path loop has already consumed every token.
        if (keyword != "object" && fields >> extra) return failAt("unexpected '" + extra + "'");
    }
    scene = std::move(result);
    return true;
}

bool Scene::load(const std::string& path, Scene& scene, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    return parse(in, path, scene, error);
}

std::vector<Point> Scene::positionsAt(double seconds) const {
    std::vector<Point> positions;
    positions.reserve(objects.size());
    for (const RoundObject& object : objects) positions.push_back(object.positionAt(seconds));
    return positions;
}

double Scene::castRay(double angle, const std::vector<Point>& positions) const {
    const double dx = std::cos(angle), dy = std::sin(angle);
    double nearest = std::numeric_limits<double>::infinity();
    for (const Wall& wall : walls) {
        const double t = hitSegment(dx, dy, wall);
        if (t > 0 && t < nearest) nearest = t;
    }
    // Pairs objects with positions by index and ignores any object left without one.
    for (size_t i = 0; i < objects.size() && i < positions.size(); ++i) {
        const double t = hitCircle(dx, dy, positions[i], objects[i].radius);
        if (t > 0 && t < nearest) nearest = t;
    }
    return std::isinf(nearest) ? -1 : nearest;
}

} // namespace urgsim
