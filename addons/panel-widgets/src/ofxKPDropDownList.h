#pragma once

#include "ofEvent.h"
#include "ofParameter.h"
#include "ofPath.h"
#include "ofVboMesh.h"
#include "ofxEnumBase.h"
#include "ofxGuiGroup.h"
#include "ofxKPDropDownLabel.h"

#include <memory>
#include <string>
#include <vector>

// A drop-down list for an enumeration parameter. Closed it shows one header line, the parameter's name and
// the current name, with an arrow at the right; a press opens it with one row per name of the enumeration,
// and a press on a row chooses that name and closes the list. Every open and close is announced on
// toggledEvent().
class ofxKPDropDownList : public ofxGuiGroup {
public:
    ofxKPDropDownList(ofParameter<ofxEnumBase> parameter, float width, float height);
    ~ofxKPDropDownList() override;

    // The width and height are not used: the list takes its parent's width and the rows the default size.
    ofxKPDropDownList* setup(ofParameter<ofxEnumBase> parameter, float width, float height);

    // Rows again from the names of the current value.
    void rebuildOptions();

    ofAbstractParameter& getParameter() override;

    void onValueChanged(ofxEnumBase& value);
    void onOptionClicked(const void* sender, std::string& option);

    // Notified, without a sender, after a list opened or closed; a listener that returns true ends it.
    static ofEvent<ofxKPDropDownList*>& toggledEvent();

protected:
    bool updateChildren() override;
    void addDrawing(ofxGuiBatch& batch) override;
    bool setValue(float mx, float my, bool check) override;
    void generateDraw() override;

    ofParameter<ofxEnumBase> parameter;
    std::vector<std::unique_ptr<ofxKPDropDownLabel>> options;
    ofVboMesh arrowMesh;
    // White square around the arrow, drawn while the list is open.
    ofPath openFramePath;
    // The rows are rebuilt at the next render.
    bool rebuildPending = false;

private:
    void removeOptions();
};
