/*
 * Builds a GUI group from an ofParameterGroup by walking its members in order and adding one
 * control per member, chosen by comparing the member's run-time type name with the types it knows.
 * Nested groups recurse through the same constructor. Int, float, string, rectangle and enum
 * members get this addon's own controls, and the rest go through the base group's add overloads.
 * Unmatched types are logged and skipped. After the walk, the stored parameters are replaced by
 * the source group, and then mouse events are registered and the drawing is generated.
 */
#include "ofxKPGuiGroup.h"

#include "ofLog.h"
#include "ofxKPDropDownList.h"
#include "ofxKPROISlider.h"
#include "ofxKPTextInput.h"
#include "ofxSlider.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The readable form of a run-time type name ("ofParameter<ofxEnumBase>").
std::string demangle(const std::string& typeName) {
    int status = 0;
    // The demangler allocates the returned buffer, so it must be released with free; any failing
    // status returns the input unchanged.
    char* readable = abi::__cxa_demangle(typeName.c_str(), nullptr, nullptr, &status);
    if (status != 0 || readable == nullptr) {
        return typeName;
    }
    std::string result = readable;
    std::free(readable);
    return result;
}

// A parameter whose value type is a class whose name begins with "ofxEnum".
bool isEnumParameter(const std::string& typeName) {
    static const std::string prefix = "ofParameter<ofxEnum";
    // Only the start of the readable name is compared, so any ofParameter of a class whose name
    // starts with "ofxEnum" passes.
    return demangle(typeName).compare(0, prefix.size(), prefix) == 0;
}

template <typename T>
bool isParameterOf(const std::string& typeName) {
    // Compares against the raw type name of the exact instantiation, so a near type such as
    // ofParameter<double> matches none of the branches and falls to the warning.
    return typeName == typeid(ofParameter<T>).name();
}

} // namespace

ofxKPGuiGroup::ofxKPGuiGroup() = default;

ofxKPGuiGroup::ofxKPGuiGroup(const ofParameterGroup& group, float x, float y) {
    // Set before the build so the group starts open and with no parent until it is added to
    // another group.
    minimized = false;
    parent = nullptr;
    buildFromGroup(group, filename, x, y);
}

ofxKPGuiGroup::~ofxKPGuiGroup() = default;

ofxKPGuiGroup* ofxKPGuiGroup::buildFromGroup(const ofParameterGroup& group, std::string fileName, float x, float y) {
    setupEmpty(fileName, x, y);

    // Typed access to the members shares their values, so the copy of the group is as good as the group.
    ofParameterGroup members = group;
    // Branches are tried in order and the first match wins, so each member yields at most one
    // control.
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string type = members.getType(i);
        if (isParameterOf<int>(type)) {
            // Int and float members get explicitly built sliders at the default size rather than
            // the base add overload.
            add(std::make_unique<ofxSlider<int>>(members.getInt(i), defaultWidth, defaultHeight));
        } else if (isParameterOf<float>(type)) {
            add(std::make_unique<ofxSlider<float>>(members.getFloat(i), defaultWidth, defaultHeight));
        } else if (isParameterOf<bool>(type)) {
            add(members.getBool(i));
        } else if (isParameterOf<ofVec2f>(type)) {
            add(members.getVec2f(i));
        } else if (isParameterOf<ofVec3f>(type)) {
            add(members.getVec3f(i));
        } else if (isParameterOf<ofVec4f>(type)) {
            add(members.getVec4f(i));
        } else if (isParameterOf<ofColor>(type)) {
            add(members.getColor(i));
        } else if (isParameterOf<ofShortColor>(type)) {
            add(members.getShortColor(i));
        } else if (isParameterOf<ofFloatColor>(type)) {
            add(members.getFloatColor(i));
        } else if (isParameterOf<std::string>(type)) {
            // String, rectangle and enum members go through the helpers below, which size their
            // controls to this group's current width.
            addTextInput(members.getString(i));
        } else if (isParameterOf<ofRectangle>(type)) {
            addRectSlider(members.getRectangle(i));
        } else if (type == typeid(ofParameterGroup).name()) {
            // The nested group is placed at (10, 10), and its own members are built by the same
            // walk.
            add(std::make_unique<ofxKPGuiGroup>(members.getGroup(i), 10, 10));
        } else if (isEnumParameter(type) && isParameterOf<ofxEnumBase>(type)) {
            addDropDown(members.get<ofxEnumBase>(i));
        } else {
            ofLogWarning() << "ofxBaseGroup; no control for parameter of type " << type;
        }
    }

    // What the adds collected is replaced by the group itself, so exactly that tree is saved and loaded.
    parameters = group;
    registerMouseEvents();
    generateDraw();
    return this;
}

void ofxKPGuiGroup::addTextInput(ofParameter<std::string> parameter) {
    add(std::make_unique<ofxKPTextInput>(parameter, b.width, defaultHeight));
}

void ofxKPGuiGroup::addRectSlider(ofParameter<ofRectangle> parameter) {
    add(std::make_unique<ofxKPROISlider>(parameter, b.width, defaultHeight));
}

void ofxKPGuiGroup::addDropDown(ofParameter<ofxEnumBase> parameter) {
    auto list = std::make_unique<ofxKPDropDownList>(parameter, b.width, defaultHeight);
    // Taken before the move, because the unique_ptr is empty once it has been handed to add.
    ofxKPDropDownList* added = list.get();
    add(std::move(list));
    // Parented to this group and minimized so the list starts closed, showing only its header
    // line.
    added->setParent(this);
    added->minimize();
}
