#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

template <typename ParameterType>
class ofParameter;
class ofParameterGroup;

// The value-type independent face of a parameter or a group of parameters. Copies of a parameter share one
// value record, so a reference held by a group or a control sees every change.
class ofAbstractParameter {
public:
    virtual ~ofAbstractParameter() = default;

    virtual std::string getName() const = 0;
    virtual void setName(const std::string& name) = 0;
    // The value as text (groups: their members, one "name: value" line each).
    virtual std::string toString() const = 0;
    // Sets the value from text, through the setter, so listeners are notified.
    virtual void fromString(const std::string& text) = 0;

    // The run-time type name of the parameter object, e.g. typeid(ofParameter<int>).name().
    virtual std::string type() const { return typeid(*this).name(); }
    // The run-time type name of the value, e.g. typeid(int).name(); empty for a group.
    virtual std::string valueType() const = 0;

    virtual bool isSerializable() const = 0;
    virtual void setSerializable(bool serializable) = 0;

    // A new parameter object sharing this one's value record.
    virtual std::shared_ptr<ofAbstractParameter> newReference() const = 0;
    bool isReferenceTo(const ofAbstractParameter& other) const {
        return getInternalObject() == other.getInternalObject();
    }

    // Changes of this parameter are reported to the group's change event too (and on to the group's groups).
    virtual void setParent(ofParameterGroup& parent) = 0;

    // The parameter as the typed parameter it is; throws std::runtime_error naming both types otherwise.
    template <typename ParameterType>
    ofParameter<ParameterType>& cast();
    template <typename ParameterType>
    const ofParameter<ParameterType>& cast() const;
    ofParameterGroup& castGroup();
    const ofParameterGroup& castGroup() const;

protected:
    // Identity of the shared value record.
    virtual const void* getInternalObject() const = 0;
    [[noreturn]] void throwBadCast(const char* wanted) const;
};
