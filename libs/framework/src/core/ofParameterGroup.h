#pragma once

#include "ofColor.h"
#include "ofParameter.h"
#include "ofRectangle.h"
#include "ofVec2f.h"
#include "ofVec3f.h"
#include "ofVec4f.h"

#include <memory>
#include <string>
#include <vector>

namespace of_priv {

// The value record of a group, shared by all its copies.
class GroupRecord {
public:
    std::vector<std::shared_ptr<ofAbstractParameter>> parameters;
    std::string name;
    bool serializable = true;
    ofEvent<ofAbstractParameter> parameterChangedE;
    GroupParents parents;
};

} // namespace of_priv

// An ordered, named list of parameters (and groups). Members are held as references to the added parameters'
// value records; a change of any member is notified on the group's parameterChangedE() after the member's own
// listeners, and on through the enclosing groups.
class ofParameterGroup : public ofAbstractParameter {
public:
    ofParameterGroup();
    // A group named name holding the given parameters.
    template <typename... Parameters>
    ofParameterGroup(const std::string& name, Parameters&... parameters) : ofParameterGroup() {
        setName(name);
        add(parameters...);
    }

    void add(ofAbstractParameter& parameter);
    template <typename... Parameters>
    void add(ofAbstractParameter& parameter, Parameters&... more) {
        add(parameter);
        add(more...);
    }

    // The group gets a fresh value record: no members, no name; copies made before keep the old record.
    void clear();

    std::size_t size() const;
    bool contains(const std::string& name) const { return getPosition(name) != -1; }
    // Position of the first member of that name, -1 when absent.
    int getPosition(const std::string& name) const;
    std::string getName(std::size_t position) const;
    // The run-time type name of the member at position (see ofAbstractParameter::type).
    std::string getType(std::size_t position) const;

    // Members by position or name; out of range or absent throws std::out_of_range naming the group.
    ofAbstractParameter& get(std::size_t position);
    const ofAbstractParameter& get(std::size_t position) const;
    ofAbstractParameter& get(const std::string& name);
    const ofAbstractParameter& get(const std::string& name) const;
    ofAbstractParameter& operator[](std::size_t position) { return get(position); }
    ofAbstractParameter& operator[](const std::string& name) { return get(name); }

    // Typed members; a member of another type throws std::runtime_error.
    template <typename ParameterType>
    ofParameter<ParameterType>& get(std::size_t position) {
        return get(position).cast<ParameterType>();
    }
    template <typename ParameterType>
    ofParameter<ParameterType>& get(const std::string& name) {
        return get(name).cast<ParameterType>();
    }
    ofParameterGroup& getGroup(std::size_t position) { return get(position).castGroup(); }
    ofParameterGroup& getGroup(const std::string& name) { return get(name).castGroup(); }

    ofParameter<bool>& getBool(std::size_t position) { return get<bool>(position); }
    ofParameter<int>& getInt(std::size_t position) { return get<int>(position); }
    ofParameter<float>& getFloat(std::size_t position) { return get<float>(position); }
    ofParameter<double>& getDouble(std::size_t position) { return get<double>(position); }
    ofParameter<std::string>& getString(std::size_t position) { return get<std::string>(position); }
    ofParameter<ofVec2f>& getVec2f(std::size_t position) { return get<ofVec2f>(position); }
    ofParameter<ofVec3f>& getVec3f(std::size_t position) { return get<ofVec3f>(position); }
    ofParameter<ofVec4f>& getVec4f(std::size_t position) { return get<ofVec4f>(position); }
    ofParameter<ofColor>& getColor(std::size_t position) { return get<ofColor>(position); }
    ofParameter<ofShortColor>& getShortColor(std::size_t position) { return get<ofShortColor>(position); }
    ofParameter<ofFloatColor>& getFloatColor(std::size_t position) { return get<ofFloatColor>(position); }
    ofParameter<ofRectangle>& getRectangle(std::size_t position) { return get<ofRectangle>(position); }

    std::vector<std::shared_ptr<ofAbstractParameter>>::iterator begin();
    std::vector<std::shared_ptr<ofAbstractParameter>>::iterator end();
    std::vector<std::shared_ptr<ofAbstractParameter>>::const_iterator begin() const;
    std::vector<std::shared_ptr<ofAbstractParameter>>::const_iterator end() const;

    std::string getName() const override;
    void setName(const std::string& name) override;
    // One "name: value" line per value member, nested groups indented by a tab.
    std::string toString() const override;
    // A group has no text form of its own to read: logs an error and changes nothing.
    void fromString(const std::string& text) override;
    std::string valueType() const override { return std::string(); }
    bool isSerializable() const override;
    void setSerializable(bool serializable) override;
    std::shared_ptr<ofAbstractParameter> newReference() const override;
    void setParent(ofParameterGroup& parent) override;

    ofEvent<ofAbstractParameter>& parameterChangedE();

    // Notifies this group's change event with the changed member, then the enclosing groups.
    void notifyParameterChanged(ofAbstractParameter& changed);

protected:
    const void* getInternalObject() const override { return obj.get(); }

private:
    friend void of_priv::addGroup(of_priv::GroupParents& parents, ofParameterGroup& group);
    void appendText(std::string& text, int depth) const;

    std::shared_ptr<of_priv::GroupRecord> obj;
};
