#pragma once

#include "kpFullContainer.h"

#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofRectangle.h"
#include "ofVec2f.h"

#include <string>
#include <vector>

// The four-point homography editor of a scanner window. The calibration points (sensor millimetres, in the
// order UL, UR, DR, DL) map onto the corners of "ROI"; the editor draws under the scan view's matrix.
//
// The homography's 3x3 matrix H sits in the 4x4 matrix (row-vector convention) so that (x, y, z, 1) * M is
// (x', y', z, w'): rows (H00 H10 0 H20), (H01 H11 0 H21), (0 0 1 0), (H02 H12 0 H22).
class HomoUI : public kpFullContainer {
public:
    HomoUI();
    ~HomoUI() override;

    ofParameterGroup& getParameters() { return parameters; }
    // Reads the calibration points; a missing or malformed file changes nothing.
    void load();
    // Writes the calibration points, once a homography has been computed.
    void save();
    void setViewMatrix(const ofMatrix4x4& matrix) { viewMatrix = matrix; }
    ofMatrix4x4 getHomography() const { return homography; }
    void computeHomography();

    // Positions in view pixels.
    void selectPoint(ofVec2f position);
    void dragPoint(ofVec2f position);
    void keyPressed(int key);
    void keyReleased(int key);

    void drawContent() override;

    // The 4x4 form of a 3x3 homography given row by row.
    static ofMatrix4x4 toMatrix4x4(const double h[9]);

    // Relative to the data folder; the scanner window names it after its index.
    std::string filePath = "settings/urg_homo.xml";

protected:
    void onMousePressed(kpMouseEventArgs& args);
    void onMouseDragged(kpMouseEventArgs& args);
    void onMouseReleased(kpMouseEventArgs& args);
    void onRoiChanged(ofRectangle& value);

    // A view position in sensor millimetres.
    ofVec2f toSensor(ofVec2f viewPosition) const;
    void moveSelected(float dx, float dy);
    void drawGrid();
    void drawLabels();

    std::vector<ofVec2f> points;
    ofMatrix4x4 homography;
    ofMatrix4x4 viewMatrix;
    float pickRadius = 50;
    int selectedIndex = -1;
    ofVec2f lastPosition{0, 0};
    bool homographyComputed = false;
    float keyStep = 1;
    ofParameterGroup parameters;
    ofParameter<ofRectangle> roi{"ROI", ofRectangle(0, 0, 1, 1)};
    ofParameter<bool> showGrid{"Show homo grid", true};
};

// Holds p on the segment a-b: a when p lies behind a, b when it is at least as far from a as b is, else p.
ofVec2f clampToSegment(ofVec2f p, ofVec2f a, ofVec2f b);
