/*
 * Edits calibration points in sensor millimetres and keeps the homography that maps four of them,
 * in order, onto the corners of the ROI rectangle. A mouse press picks or adds a point, and drags
 * and arrow keys move it by the sensor-space difference from lastPosition. Each move or ROI change
 * recomputes the homography, and releasing the mouse writes the points to XML. Drawing happens
 * under viewMatrix, so view positions are taken back to sensor space through its inverse.
 */
#include "HomoUI.h"

#include "ofConstants.h"
#include "ofGLUtils.h"
#include "ofGraphics.h"
#include "ofVec4f.h"
#include "ofxXmlSettings.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// p * m, divided by the fourth component unless it is 0.
ofVec2f transformPoint(const ofMatrix4x4& m, float x, float y) {
    // The point is a row vector, so w is the dot product with the matrix's fourth column; for a
    // matrix from toMatrix4x4 that is H20 x + H21 y + H22.
    const ofVec4f p = ofVec4f(x, y, 0, 1) * m;
    if (p.w != 0) return ofVec2f(p.x / p.w, p.y / p.w);
    return ofVec2f(p.x, p.y);
}

// Corner names in point order, each with the screen direction in which its label is pushed away
// from the point.
const char* const labels[4] = {"UL", "UR", "DR", "DL"};
const ofVec2f labelDirections[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

} // namespace

// With a=(0,0) and b=(10,0): p=(-2,1) gives a, p=(12,0) gives b, and p=(5,1) comes back unchanged,
// because p is never projected onto the line.
ofVec2f clampToSegment(ofVec2f p, ofVec2f a, ofVec2f b) {
    const ofVec2f d = b - a;
    if (d.dot(p - a) <= 0) return a;
    if ((p - a).length() >= d.length()) return b;
    return p;
}

HomoUI::HomoUI() {
    // Each handler is removed before it is added, so this object holds at most one registration of
    // each.
    ofRemoveListener(mousePressed, this, &HomoUI::onMousePressed, OF_EVENT_ORDER_AFTER_APP);
    ofAddListener(mousePressed, this, &HomoUI::onMousePressed, OF_EVENT_ORDER_AFTER_APP);
    ofRemoveListener(mouseDragged, this, &HomoUI::onMouseDragged, OF_EVENT_ORDER_AFTER_APP);
    ofAddListener(mouseDragged, this, &HomoUI::onMouseDragged, OF_EVENT_ORDER_AFTER_APP);
    ofRemoveListener(mouseReleased, this, &HomoUI::onMouseReleased, OF_EVENT_ORDER_AFTER_APP);
    ofAddListener(mouseReleased, this, &HomoUI::onMouseReleased, OF_EVENT_ORDER_AFTER_APP);
    // Four points at the origin until load() replaces them.
    points.assign(4, ofVec2f(0, 0));
    parameters.setName("Homography");
    showGrid.setName("Show homo grid");
    parameters.add(showGrid);
    roi.setName("ROI");
    roi.setMin(ofRectangle(0, 0, 0, 0));
    roi.setMax(ofRectangle(1, 1, 1, 1));
    parameters.add(roi);
    roi.removeListener(this, &HomoUI::onRoiChanged, OF_EVENT_ORDER_AFTER_APP);
    roi.addListener(this, &HomoUI::onRoiChanged, OF_EVENT_ORDER_AFTER_APP);
}

HomoUI::~HomoUI() {
    roi.removeListener(this, &HomoUI::onRoiChanged, OF_EVENT_ORDER_AFTER_APP);
    ofRemoveListener(mousePressed, this, &HomoUI::onMousePressed, OF_EVENT_ORDER_AFTER_APP);
    ofRemoveListener(mouseDragged, this, &HomoUI::onMouseDragged, OF_EVENT_ORDER_AFTER_APP);
    ofRemoveListener(mouseReleased, this, &HomoUI::onMouseReleased, OF_EVENT_ORDER_AFTER_APP);
}

// H is transposed into the x, y and w rows and columns with z left alone, so (x, y, 0, 1) * M
// gives x' = H00 x + H01 y + H02 and w' = H20 x + H21 y + H22.
ofMatrix4x4 HomoUI::toMatrix4x4(const double h[9]) {
    const auto H = [h](int r, int c) { return static_cast<float>(h[r * 3 + c]); };
    return ofMatrix4x4(H(0, 0), H(1, 0), 0, H(2, 0), //
                       H(0, 1), H(1, 1), 0, H(2, 1), //
                       0, 0, 1, 0,                   //
                       H(0, 2), H(1, 2), 0, H(2, 2));
}

void HomoUI::computeHomography() {
    // Any other count keeps the previous homography and leaves homographyComputed as it was.
    if (points.size() != 4) return;
    const ofRectangle r = roi.get();
    const std::vector<cv::Point2f> source = {
        {points[0].x, points[0].y}, {points[1].x, points[1].y}, {points[2].x, points[2].y}, {points[3].x, points[3].y}};
    // The ROI corners in the same UL, UR, DR, DL order as the points.
    const std::vector<cv::Point2f> target = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};

    // A failed estimate (coincident or collinear points) is stored as nine zeros.
    double h[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    try {
        // Method 0 fits all points by least squares, so the threshold has no effect.
        const cv::Mat estimate = cv::findHomography(source, target, 0, 3.0);
        // An estimate that fails comes back as an empty matrix, which leaves h at zeros.
        if (estimate.rows == 3 && estimate.cols == 3) {
            cv::Mat values;
            // Converted to double whatever element type the estimate has, so at<double> reads it
            // correctly.
            estimate.convertTo(values, CV_64F);
            for (int i = 0; i < 9; ++i) h[i] = values.at<double>(i / 3, i % 3);
        }
    } catch (const cv::Exception&) {
    }
    homography = toMatrix4x4(h);
    homographyComputed = true;
}

ofVec2f HomoUI::toSensor(ofVec2f viewPosition) const {
    return transformPoint(viewMatrix.getInverse(), viewPosition.x, viewPosition.y);
}

void HomoUI::selectPoint(ofVec2f position) {
    // The first point within pickRadius sensor millimetres wins, in list order.
    selectedIndex = -1;
    const ofVec2f p = toSensor(position);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (pickRadius > p.distance(points[i])) {
            selectedIndex = static_cast<int>(i);
            break;
        }
    }
    // A press that misses every point adds one there, only while fewer than four exist.
    if (selectedIndex == -1 && points.size() < 4) {
        points.push_back(p);
        selectedIndex = static_cast<int>(points.size()) - 1;
    }
    // The anchor for the relative moves in dragPoint.
    if (selectedIndex != -1) lastPosition = p;
    std::printf("select_idx = %d\n", selectedIndex);
}

void HomoUI::dragPoint(ofVec2f position) {
    if (selectedIndex == -1) return;
    const ofVec2f p = toSensor(position);
    // Moving by the difference rather than to p keeps the offset between the cursor and the point
    // where it was grabbed.
    points[selectedIndex] += p - lastPosition;
    lastPosition = p;
    computeHomography();
}

void HomoUI::moveSelected(float dx, float dy) {
    // Anchors lastPosition at the sensor image of the view origin, so the point moves by the
    // sensor length of a (dx, dy) view offset; under a view scale of 0.5 a step of 1 moves it 2
    // mm.
    lastPosition = toSensor(ofVec2f(0, 0));
    dragPoint(ofVec2f(dx, dy));
}

void HomoUI::keyPressed(int key) {
    if (selectedIndex == -1) return;
    // A file may have left fewer than four points; the selection stays inside the list.
    const int lastIndex = std::min(3, static_cast<int>(points.size()) - 1);
    switch (key) {
    case OF_KEY_LEFT: moveSelected(-keyStep, 0); break;
    case OF_KEY_UP: moveSelected(0, -keyStep); break;
    case OF_KEY_RIGHT: moveSelected(keyStep, 0); break;
    case OF_KEY_DOWN: moveSelected(0, keyStep); break;
    case OF_KEY_PAGE_UP:
        if (selectedIndex < lastIndex) ++selectedIndex;
        break;
    case OF_KEY_PAGE_DOWN:
        if (selectedIndex > 0) --selectedIndex;
        break;
    // Control and Shift set the step while held; keyReleased puts it back to 1.
    case OF_KEY_CONTROL: keyStep = 0.1f; break;
    case OF_KEY_SHIFT: keyStep = 10; break;
    default: break;
    }
}

void HomoUI::keyReleased(int key) {
    if (key == OF_KEY_CONTROL || key == OF_KEY_SHIFT) keyStep = 1;
}

void HomoUI::onMousePressed(kpMouseEventArgs& args) {
    selectPoint(ofVec2f(args.x, args.y));
}

void HomoUI::onMouseDragged(kpMouseEventArgs& args) {
    dragPoint(ofVec2f(args.x, args.y));
}

void HomoUI::onMouseReleased(kpMouseEventArgs&) {
    if (selectedIndex != -1) save();
}

void HomoUI::onRoiChanged(ofRectangle&) {
    computeHomography();
}

void HomoUI::load() {
    ofxXmlSettings xml;
    if (!xml.load(filePath)) return;
    if (!xml.pushTag("CALIBRATION_DATA")) return;
    const int n = xml.getNumTags("PT_PAIR");
    // The count from the file is taken as it is, so the list may hold other than four points, and
    // computeHomography then leaves the homography alone.
    points.assign(n, ofVec2f(0, 0));
    for (int i = 0; i < n; ++i) {
        xml.pushTag("PT_PAIR", i);
        points[i].x = static_cast<float>(xml.getValue("SRC_X", 0.0));
        points[i].y = static_cast<float>(xml.getValue("SRC_Y", 0.0));
        xml.popTag();
    }
    // A selection beyond the new list would be left dangling.
    if (selectedIndex >= n) selectedIndex = -1;
    computeHomography();
    xml.popTag();
}

void HomoUI::save() {
    // Nothing is written until a homography has been computed from exactly four points.
    if (!homographyComputed) return;
    ofxXmlSettings xml;
    xml.addTag("CALIBRATION_DATA");
    xml.pushTag("CALIBRATION_DATA");
    for (const ofVec2f& point : points) {
        const int pair = xml.addTag("PT_PAIR");
        xml.pushTag("PT_PAIR", pair);
        xml.setValue("SRC_X", static_cast<double>(point.x));
        xml.setValue("SRC_Y", static_cast<double>(point.y));
        xml.popTag();
    }
    xml.popTag();
    xml.save(filePath);
}

void HomoUI::drawGrid() {
    // Nine lines each way at tenths of the ROI, four ends per step: left and right ends of the row
    // at y = e, then top and bottom ends of the column at x = e, each taken back to sensor space.
    // The 36 vertices make 18 GL_LINES segments.
    const ofRectangle r = roi.get();
    const ofMatrix4x4 inverse = homography.getInverse();
    std::vector<ofVec2f> grid;
    grid.reserve(36);
    for (int i = 1; i <= 9; ++i) {
        const float e = i * 0.1f;
        for (const ofVec2f& unit : {ofVec2f(0, e), ofVec2f(1, e), ofVec2f(e, 0), ofVec2f(e, 1)}) {
            grid.push_back(transformPoint(inverse, r.x + unit.x * r.width, r.y + unit.y * r.height));
        }
    }
    // Each line's ends stay on the quadrilateral: left, right, top, bottom edge.
    for (std::size_t j = 0; j < grid.size(); ++j) {
        switch (j % 4) {
        case 0: grid[j] = clampToSegment(grid[j], points[0], points[3]); break;
        case 1: grid[j] = clampToSegment(grid[j], points[1], points[2]); break;
        case 2: grid[j] = clampToSegment(grid[j], points[0], points[1]); break;
        default: grid[j] = clampToSegment(grid[j], points[3], points[2]); break;
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(ofVec2f), &grid[0].x);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(grid.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

void HomoUI::drawLabels() {
    const ofMatrix4x4 inverseView = viewMatrix.getInverse();
    for (std::size_t i = 0; i < points.size(); ++i) {
        ofNoFill();
        glColor3f(0, 0, 1);
        ofDrawCircle(points[i].x, points[i].y, pickRadius);
        // Points past the fourth get a circle but no label.
        if (i >= 4) continue;
        glColor3f(1, 0, 0);
        const std::string label = labels[i];
        const ofVec2f direction = labelDirections[i];
        // The anchor sits this many view pixels from the point on screen.
        const float ox = -0.5f * std::floor(label.size() * 7.995f) + 10 * direction.x;
        const float oy = 4 + 10 * direction.y;
        // A w of 0 drops the view's translation, so only its scale and rotation turn the pixel
        // offset into millimetres; an affine view leaves o.w at 0 and skips the division.
        ofVec4f o = ofVec4f(ox, oy, 0, 0) * inverseView;
        if (o.w != 0) o /= o.w;
        ofDrawBitmapString(label, points[i].x + o.x, points[i].y + o.y, 0);
    }
}

void HomoUI::drawContent() {
    glPushMatrix();
    glMultMatrixf(viewMatrix.getPtr());
    glColor3f(0, 0, 1);
    if (!points.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(ofVec2f), &points[0].x);
        // The line loop closes the outline from the last point back to the first.
        glDrawArrays(GL_LINE_LOOP, 0, static_cast<GLsizei>(points.size()));
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // The grid's edges are those of the four-point quadrilateral.
    if (showGrid.get() && points.size() == 4) drawGrid();
    drawLabels();
    glPopMatrix();
}
