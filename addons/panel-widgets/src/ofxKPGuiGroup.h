#pragma once

#include "ofParameterGroup.h"
#include "ofRectangle.h"
#include "ofxEnumBase.h"
#include "ofxGuiGroup.h"

#include <string>

// A group of controls built from a parameter group: one control per member, chosen by the member's type,
// and a nested group for every sub-group. The group that is saved and loaded is the given group itself.
class ofxKPGuiGroup : public ofxGuiGroup {
public:
    ofxKPGuiGroup();
    // Built at (x, y); the file name is handed on by the group it is added to.
    ofxKPGuiGroup(const ofParameterGroup& group, float x, float y);
    ~ofxKPGuiGroup() override;

    ofxKPGuiGroup* buildFromGroup(const ofParameterGroup& group, std::string fileName, float x, float y);

    void addTextInput(ofParameter<std::string> parameter);
    void addRectSlider(ofParameter<ofRectangle> parameter);
    void addDropDown(ofParameter<ofxEnumBase> parameter);
};
