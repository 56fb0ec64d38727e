#pragma once

#include "ofAbstractParameter.h"
#include "ofEvent.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace of_priv {

class GroupRecord;
using GroupParents = std::vector<std::weak_ptr<GroupRecord>>;

// Tells every enclosing group (and its groups) that a member changed.
void notifyGroups(GroupParents& parents, ofAbstractParameter& changed);
// Records the group as an enclosing group, once.
void addGroup(GroupParents& parents, ofParameterGroup& group);

// Numbers keep the full range of their type; other values start from their default.
template <typename T>
T defaultMin() {
    if constexpr (std::is_arithmetic<T>::value && !std::is_same<T, bool>::value)
        return std::numeric_limits<T>::lowest();
    else
        return T();
}
template <typename T>
T defaultMax() {
    if constexpr (std::is_arithmetic<T>::value && !std::is_same<T, bool>::value)
        return std::numeric_limits<T>::max();
    else
        return T();
}

// Text forms: the stream's default formatting; booleans as 1 and 0, integers of one byte as numbers.
template <typename T>
std::string valueToString(const T& value) {
    if constexpr (std::is_same<T, bool>::value)
        return value ? "1" : "0";
    else if constexpr (std::is_integral<T>::value && sizeof(T) == 1)
        return ofToString(int(value));
    else
        return ofToString(value);
}

template <typename T>
T valueFromString(const std::string& text) {
    if constexpr (std::is_integral<T>::value && sizeof(T) == 1 && !std::is_same<T, bool>::value)
        return T(ofFromString<int>(text));
    else
        return ofFromString<T>(text);
}

} // namespace of_priv

// A named value with a range, a serializable flag and a change event. Copies share one value record; assigning
// a value (or another parameter) sets the value through the setter.
template <typename ParameterType>
class ofParameter : public ofAbstractParameter {
public:
    ofParameter() : obj(std::make_shared<Value>()) {}
    ofParameter(const ParameterType& value) : obj(std::make_shared<Value>(value)) {}
    ofParameter(const std::string& name, const ParameterType& value) : obj(std::make_shared<Value>(name, value)) {}
    ofParameter(const std::string& name, const ParameterType& value, const ParameterType& min, const ParameterType& max)
        : obj(std::make_shared<Value>(name, value, min, max)) {}
    // Shares the other parameter's value record.
    ofParameter(const ofParameter& other) : ofAbstractParameter(), obj(other.obj) {}
    // Sets this parameter's value to the other's value; the records stay apart.
    ofParameter& operator=(const ofParameter& other) {
        set(other.get());
        return *this;
    }
    ofParameter& operator=(const ParameterType& value) {
        set(value);
        return *this;
    }

    const ParameterType& get() const { return obj->value; }
    operator const ParameterType&() const { return obj->value; }
    const ParameterType* operator->() const { return &obj->value; }
    const ParameterType& getMin() const { return obj->min; }
    const ParameterType& getMax() const { return obj->max; }

    // Stores the value, then notifies the listeners with this parameter as sender, then the enclosing groups.
    // A set made while this value is notifying only stores.
    ofParameter& set(const ParameterType& value);
    ofParameter& set(const std::string& name, const ParameterType& value) {
        setName(name);
        return set(value);
    }
    // Name, then the value (notifying), then the range.
    ofParameter& set(const std::string& name, const ParameterType& value, const ParameterType& min,
                     const ParameterType& max) {
        setName(name);
        set(value);
        setMin(min);
        setMax(max);
        return *this;
    }
    void setMin(const ParameterType& min) { obj->min = min; }
    void setMax(const ParameterType& max) { obj->max = max; }

    // Makes this parameter share the other's value record.
    void makeReferenceTo(ofParameter& other) { obj = other.obj; }

    std::string getName() const override { return obj->name; }
    void setName(const std::string& name) override { obj->name = name; }
    std::string toString() const override;
    void fromString(const std::string& text) override;
    std::string valueType() const override { return typeid(ParameterType).name(); }
    bool isSerializable() const override { return obj->serializable; }
    void setSerializable(bool serializable) override { obj->serializable = serializable; }
    std::shared_ptr<ofAbstractParameter> newReference() const override { return std::make_shared<ofParameter>(*this); }
    void setParent(ofParameterGroup& parent) override { of_priv::addGroup(obj->parents, parent); }

    ofEvent<ParameterType>& parameterChangedE() { return obj->changedE; }

    // Listeners take (ParameterType&) or (const void* sender, ParameterType&) and return void or bool.
    template <class Listener, class Class, class R>
    void addListener(Listener* object, R (Class::*method)(ParameterType&), int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj->changedE.add(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void addListener(Listener* object, R (Class::*method)(const ParameterType&),
                     int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj->changedE.add(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void addListener(Listener* object, R (Class::*method)(const void*, ParameterType&),
                     int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj->changedE.add(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void removeListener(Listener* object, R (Class::*method)(ParameterType&), int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj->changedE.remove(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void removeListener(Listener* object, R (Class::*method)(const ParameterType&),
                        int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj->changedE.remove(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void removeListener(Listener* object, R (Class::*method)(const void*, ParameterType&),
                        int priority = OF_EVENT_ORDER_AFTER_APP) {
        obj->changedE.remove(object, method, priority);
    }

protected:
    const void* getInternalObject() const override { return obj.get(); }

private:
    struct Value {
        Value() : value(), min(of_priv::defaultMin<ParameterType>()), max(of_priv::defaultMax<ParameterType>()) {}
        explicit Value(const ParameterType& v)
            : value(v), min(of_priv::defaultMin<ParameterType>()), max(of_priv::defaultMax<ParameterType>()) {}
        Value(const std::string& n, const ParameterType& v)
            : value(v), min(of_priv::defaultMin<ParameterType>()), max(of_priv::defaultMax<ParameterType>()), name(n) {}
        Value(const std::string& n, const ParameterType& v, const ParameterType& mn, const ParameterType& mx)
            : value(v), min(mn), max(mx), name(n) {}

        ParameterType value;
        ParameterType min;
        ParameterType max;
        std::string name;
        bool serializable = true;
        bool notifying = false;
        ofEvent<ParameterType> changedE;
        of_priv::GroupParents parents;
    };

    // Clears the notifying mark however the notification ends.
    struct NotifyingMark {
        bool& mark;
        explicit NotifyingMark(bool& m) : mark(m) { mark = true; }
        ~NotifyingMark() { mark = false; }
    };

    std::shared_ptr<Value> obj;
};

template <typename ParameterType>
ofParameter<ParameterType>& ofParameter<ParameterType>::set(const ParameterType& value) {
    // Keeps the record alive should a listener make this parameter refer to another one.
    std::shared_ptr<Value> record = obj;
    if (record->notifying) {
        record->value = value;
        return *this;
    }
    NotifyingMark mark(record->notifying);
    record->value = value;
    record->changedE.notify(this, record->value);
    of_priv::notifyGroups(record->parents, *this);
    return *this;
}

template <typename ParameterType>
std::string ofParameter<ParameterType>::toString() const {
    try {
        return of_priv::valueToString(obj->value);
    } catch (...) {
        ofLogError("ofParameter") << "Trying to serialize non-serializable parameter";
        return "";
    }
}

template <typename ParameterType>
void ofParameter<ParameterType>::fromString(const std::string& text) {
    ParameterType value;
    try {
        value = of_priv::valueFromString<ParameterType>(text);
    } catch (...) {
        ofLogError("ofParameter") << "Trying to de-serialize non-serializable parameter";
        return;
    }
    set(value);
}

template <typename ParameterType>
ofParameter<ParameterType>& ofAbstractParameter::cast() {
    auto* parameter = dynamic_cast<ofParameter<ParameterType>*>(this);
    if (!parameter) throwBadCast(typeid(ofParameter<ParameterType>).name());
    return *parameter;
}

template <typename ParameterType>
const ofParameter<ParameterType>& ofAbstractParameter::cast() const {
    auto* parameter = dynamic_cast<const ofParameter<ParameterType>*>(this);
    if (!parameter) throwBadCast(typeid(ofParameter<ParameterType>).name());
    return *parameter;
}
