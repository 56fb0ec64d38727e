/*
 * Implements a group of parameters whose state lives in a GroupRecord that every copy of the group
 * shares, so copies see the same members, name and change event. add() stores a new reference to
 * each parameter and calls setParent on it so that the member can find this group later. When a
 * member reports a change, notifyParameterChanged() fires this group's event and then walks the
 * recorded parents upward through notifyGroups(). Parents are held as weak entries, so a member
 * does not keep its enclosing groups' records alive. Lookups by position or name throw
 * std::out_of_range on a miss.
 */
#include "ofParameterGroup.h"

#include <stdexcept>

namespace of_priv {

// Recurses up the whole chain of enclosing groups. For a member of group A that sits inside group
// B, a change fires A's event first and then B's. Expired parents are skipped here, but only
// addGroup() removes them.
void notifyGroups(GroupParents& parents, ofAbstractParameter& changed) {
    // A copy: a listener may add the parameter to further groups meanwhile.
    const GroupParents current = parents;
    for (const auto& weak : current) {
        if (auto record = weak.lock()) {
            record->parameterChangedE.notify(changed);
            notifyGroups(record->parents, changed);
        }
    }
}

// Records group's record in parents at most once. Expired entries met during the scan are erased,
// and finding the same record, for example from another copy of the same group, returns without
// adding a duplicate.
void addGroup(GroupParents& parents, ofParameterGroup& group) {
    for (auto it = parents.begin(); it != parents.end();) {
        if (it->expired()) {
            // erase returns the iterator to the next entry, so this branch must not advance it
            // again.
            it = parents.erase(it);
        } else if (it->lock() == group.obj) {
            return;
        } else {
            ++it;
        }
    }
    // Reached only when no live entry already holds this record.
    parents.push_back(group.obj);
}

} // namespace of_priv

// Every group starts with its own empty record; copies made from it share that record through obj.
ofParameterGroup::ofParameterGroup() : obj(std::make_shared<of_priv::GroupRecord>()) {}

void ofParameterGroup::add(ofAbstractParameter& parameter) {
    // The group stores the member's new reference, not the caller's object. setParent then links
    // that reference back to this group so that later changes reach parameterChangedE.
    auto reference = parameter.newReference();
    obj->parameters.push_back(reference);
    reference->setParent(*this);
}

// Members still list the old record as their parent; it stays alive only while another copy holds
// it, and otherwise their lock() fails and it is skipped.
void ofParameterGroup::clear() {
    obj = std::make_shared<of_priv::GroupRecord>();
}

std::size_t ofParameterGroup::size() const {
    return obj->parameters.size();
}

int ofParameterGroup::getPosition(const std::string& name) const {
    for (std::size_t i = 0; i < obj->parameters.size(); ++i)
        if (obj->parameters[i]->getName() == name) return int(i);
    return -1;
}

std::string ofParameterGroup::getName(std::size_t position) const {
    return get(position).getName();
}

std::string ofParameterGroup::getType(std::size_t position) const {
    return get(position).type();
}

// Both get overloads by position end here; the check comes before indexing, so an empty group
// throws for position 0.
const ofAbstractParameter& ofParameterGroup::get(std::size_t position) const {
    if (position >= obj->parameters.size())
        throw std::out_of_range("ofParameterGroup::get: position " + std::to_string(position) + " is beyond the " +
                                std::to_string(obj->parameters.size()) + " members of group \"" + obj->name + "\"");
    return *obj->parameters[position];
}

ofAbstractParameter& ofParameterGroup::get(std::size_t position) {
    // Reuses the const overload; casting away const on the result is sound because this overload
    // is only reached through a non-const group.
    return const_cast<ofAbstractParameter&>(static_cast<const ofParameterGroup&>(*this).get(position));
}

const ofAbstractParameter& ofParameterGroup::get(const std::string& name) const {
    int position = getPosition(name);
    if (position < 0)
        throw std::out_of_range("ofParameterGroup::get: group \"" + obj->name + "\" has no member \"" + name + "\"");
    return *obj->parameters[std::size_t(position)];
}

ofAbstractParameter& ofParameterGroup::get(const std::string& name) {
    return const_cast<ofAbstractParameter&>(static_cast<const ofParameterGroup&>(*this).get(name));
}

std::vector<std::shared_ptr<ofAbstractParameter>>::iterator ofParameterGroup::begin() {
    return obj->parameters.begin();
}
std::vector<std::shared_ptr<ofAbstractParameter>>::iterator ofParameterGroup::end() {
    return obj->parameters.end();
}
std::vector<std::shared_ptr<ofAbstractParameter>>::const_iterator ofParameterGroup::begin() const {
    return obj->parameters.cbegin();
}
std::vector<std::shared_ptr<ofAbstractParameter>>::const_iterator ofParameterGroup::end() const {
    return obj->parameters.cend();
}

std::string ofParameterGroup::getName() const {
    return obj->name;
}

void ofParameterGroup::setName(const std::string& name) {
    obj->name = name;
}

// depth is the number of leading tabs. A group holding speed = 2 and a subgroup pos with x = 1
// writes "speed: 2\npos:\n\tx: 1\n"; an empty nested group writes only its "name:" line.
void ofParameterGroup::appendText(std::string& text, int depth) const {
    for (const auto& parameter : obj->parameters) {
        text.append(std::size_t(depth), '\t');
        text += parameter->getName() + ":";
        if (auto* group = dynamic_cast<const ofParameterGroup*>(parameter.get())) {
            text += '\n';
            group->appendText(text, depth + 1);
        } else {
            text += " " + parameter->toString() + "\n";
        }
    }
}

std::string ofParameterGroup::toString() const {
    std::string text;
    appendText(text, 0);
    return text;
}

void ofParameterGroup::fromString(const std::string&) {
    ofLogError("ofParameterGroup") << "group \"" << obj->name << "\" cannot be set from text; set its members";
}

bool ofParameterGroup::isSerializable() const {
    return obj->serializable;
}

void ofParameterGroup::setSerializable(bool serializable) {
    obj->serializable = serializable;
}

// The copy shares obj, so the enclosing group's stored member and this group read and change the
// same record.
std::shared_ptr<ofAbstractParameter> ofParameterGroup::newReference() const {
    return std::make_shared<ofParameterGroup>(*this);
}

void ofParameterGroup::setParent(ofParameterGroup& parent) {
    of_priv::addGroup(obj->parents, parent);
}

ofEvent<ofAbstractParameter>& ofParameterGroup::parameterChangedE() {
    return obj->parameterChangedE;
}

// This group's own listeners are told before those of enclosing groups.
void ofParameterGroup::notifyParameterChanged(ofAbstractParameter& changed) {
    obj->parameterChangedE.notify(changed);
    of_priv::notifyGroups(obj->parents, changed);
}
