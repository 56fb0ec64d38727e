/*
 * Checks how parameters share state and notify listeners, and how groups gather, look up and relay
 * member changes. Watcher appends one line per callback to its journal, so the tests can compare
 * both which events fired and in what order. Copies of a parameter share one record of value,
 * name, bounds and flags. Setting a value stores it and then notifies the parameter's own
 * listeners, then every group holding it, from the inner group outward.
 */
#include "ofParameter.h"
#include "ofParameterGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Watcher {
    std::vector<std::string> journal;
    const void* lastSender = nullptr;
    ofParameter<int>* target = nullptr;

    // Keeps the sender so the test can check that the parameter itself is passed as sender.
    void onInt(const void* sender, int& value) {
        lastSender = sender;
        journal.push_back("int:" + std::to_string(value));
    }
    // Sets its own parameter again from inside the notification.
    void onIntSetsAgain(int& value) {
        journal.push_back("again:" + std::to_string(value));
        target->set(value + 10);
    }
    void onGroup(ofAbstractParameter& changed) { journal.push_back("group:" + changed.getName()); }
    void onOuter(ofAbstractParameter& changed) { journal.push_back("outer:" + changed.getName()); }
};

TEST(Parameter, CopiesShareOneValueRecord) {
    ofParameter<float> original("Scale", 1.5f, 0.0f, 10.0f);
    ofParameter<float> copy = original;
    copy.set(4.0f);
    EXPECT_EQ(original.get(), 4.0f);
    copy.setName("Zoom");
    copy.setSerializable(false);
    copy.setMax(20.0f);
    EXPECT_EQ(original.getName(), "Zoom");
    EXPECT_FALSE(original.isSerializable());
    EXPECT_EQ(original.getMax(), 20.0f);
    EXPECT_TRUE(copy.isReferenceTo(original));

    // Assignment between parameters copies the value only.
    ofParameter<float> other("Other", 0.0f);
    // The value is copied into other's own record, so the two stay independent until
    // makeReferenceTo() joins them.
    other = original;
    EXPECT_EQ(other.get(), 4.0f);
    EXPECT_FALSE(other.isReferenceTo(original));
    other.makeReferenceTo(original);
    EXPECT_TRUE(other.isReferenceTo(original));
}

TEST(Parameter, SetStoresThenNotifiesWithTheParameterAsSender) {
    ofParameter<int> p("Median", 5, 1, 15);
    Watcher w;
    p.addListener(&w, &Watcher::onInt, 200);
    // The same object, method and priority make a duplicate, which is stored once. That is why one
    // set yields a single journal line.
    p.addListener(&w, &Watcher::onInt, 200); // held once
    p = 7;
    EXPECT_EQ(w.journal, (std::vector<std::string>{"int:7"}));
    EXPECT_EQ(w.lastSender, &p);
    // Removal must use the same object, method and priority that were used to add the listener.
    p.removeListener(&w, &Watcher::onInt, 200);
    p.set(8);
    EXPECT_EQ(w.journal.size(), 1u);
}

TEST(Parameter, SetWhileNotifyingOnlyStores) {
    ofParameter<int> p("Median", 1);
    Watcher w;
    w.target = &p;
    p.addListener(&w, &Watcher::onIntSetsAgain, 100);
    // Trace: set(2) stores 2 and notifies; the listener logs "again:2" and calls set(12). The
    // nested set only stores, so the journal gets no second line.
    p.set(2);
    EXPECT_EQ(w.journal, (std::vector<std::string>{"again:2"}));
    EXPECT_EQ(p.get(), 12);
    // The mark is cleared afterwards: the next set notifies again.
    p.set(3);
    EXPECT_EQ(w.journal, (std::vector<std::string>{"again:2", "again:3"}));
}

TEST(ParameterGroup, MemberChangesReachTheGroupsAfterTheMembersListeners) {
    ofParameter<int> thick("BG Thick", 30, 0, 100);
    ofParameterGroup inner("URG Controller", thick);
    ofParameterGroup outer;
    outer.setName("Main");
    outer.add(inner);
    Watcher w;
    thick.addListener(&w, &Watcher::onInt, 200);
    ofAddListener(inner.parameterChangedE(), &w, &Watcher::onGroup, 0);
    ofAddListener(outer.parameterChangedE(), &w, &Watcher::onOuter, 0);
    // The path through outer and inner reaches the same record that thick shares. The journal then
    // shows the member's listener first, then the inner group, then the outer group.
    outer.getGroup(0).getInt(0).set(40);
    EXPECT_EQ(thick.get(), 40);
    EXPECT_EQ(w.journal, (std::vector<std::string>{"int:40", "group:BG Thick", "outer:BG Thick"}));
}

TEST(ParameterGroup, AddingTwiceToOneGroupNotifiesItOnce) {
    ofParameter<bool> flag("BG Calc", false);
    ofParameterGroup group;
    group.add(flag);
    group.add(flag);
    Watcher w;
    ofAddListener(group.parameterChangedE(), &w, &Watcher::onGroup, 0);
    flag = true;
    // The group lists the parameter twice but relays its change only once.
    EXPECT_EQ(group.size(), 2u);
    EXPECT_EQ(w.journal, (std::vector<std::string>{"group:BG Calc"}));
}

TEST(ParameterGroup, LookupByPositionAndName) {
    ofParameter<std::string> ip("IP", "192.168.0.10");
    ofParameter<float> minDegree("Min Degree", -135, -135, 135);
    ofParameterGroup sub;
    sub.setName("Sub");
    ofParameterGroup group("URG Controller", ip, minDegree, sub);
    EXPECT_EQ(group.getName(), "URG Controller");
    EXPECT_EQ(group.size(), 3u);
    EXPECT_EQ(group.getPosition("Min Degree"), 1);
    // Lookup by position reports an unknown name as -1, while get() with an unknown name throws.
    EXPECT_EQ(group.getPosition("Max Degree"), -1);
    // getType() gives the type name of the parameter object, while valueType() gives the type name
    // of the value it holds.
    EXPECT_EQ(group.getType(0), typeid(ofParameter<std::string>).name());
    EXPECT_EQ(group.getType(1), typeid(ofParameter<float>).name());
    EXPECT_EQ(group.getType(2), typeid(ofParameterGroup).name());
    EXPECT_EQ(group.get(1).valueType(), typeid(float).name());
    EXPECT_EQ(group.getString(0).get(), "192.168.0.10");
    EXPECT_EQ(group.getGroup(2).getName(), "Sub");
    // A typed getter throws when the stored type differs from the one asked for.
    EXPECT_THROW(group.getInt(1), std::runtime_error);
    EXPECT_THROW(group.getGroup(0), std::runtime_error);
    EXPECT_THROW(group.get(3), std::out_of_range);
    EXPECT_THROW(group.get("nothing"), std::out_of_range);
}

TEST(ParameterGroup, ClearGivesAFreshUnnamedRecordAndOldCopiesKeepTheirs) {
    ofParameter<int> a("a", 1);
    ofParameterGroup group("Main", a);
    group.setSerializable(false);
    // The copy shares the group's current record. clear() gives the group a new one, so before
    // keeps the old name, member and flags.
    ofParameterGroup before = group;
    group.clear();
    EXPECT_EQ(group.size(), 0u);
    EXPECT_EQ(group.getName(), "");
    // The fresh record is back to its defaults: empty name and serializable.
    EXPECT_TRUE(group.isSerializable());
    EXPECT_EQ(before.size(), 1u);
    EXPECT_EQ(before.getName(), "Main");
    // The cleared record no longer hears from its old member.
    Watcher w;
    ofAddListener(group.parameterChangedE(), &w, &Watcher::onGroup, 0);
    a = 2;
    EXPECT_TRUE(w.journal.empty());
}

} // namespace
