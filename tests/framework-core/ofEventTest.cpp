/*
 * Tests the event system. Listeners are added with ofAddListener as an object with a member
 * function, or as a free function, together with a priority. ofNotifyEvent calls them in order,
 * and ofRemoveListener takes them off. Recorder handlers append to a journal owned by the fixture,
 * and the free listeners reach the same vector through freeJournal, which SetUp sets. This lets
 * each test compare the exact call order across listeners: priority, stopping, duplicates, sender
 * and void forms, changes made during a notification, overloads and threads.
 */
#include "ofEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every call in one shared journal, so the order across listeners is visible.
struct Recorder {
    // Not owned: it points at the fixture's journal, which must outlive the recorder.
    std::vector<std::string>* journal;
    std::string name;
    // What the bool-returning handlers give back; true stops the notification after this listener.
    bool handle = false;

    void onValue(int& value) { journal->push_back(name + ":" + std::to_string(value)); }
    bool onValueHandled(int& value) {
        journal->push_back(name + ":" + std::to_string(value));
        return handle;
    }
    // Writes self only when the sender passed to ofNotifyEvent is this very recorder, and other
    // otherwise, including when no sender is passed.
    void onValueWithSender(const void* sender, int& value) {
        journal->push_back(name + (sender == this ? ":self:" : ":other:") + std::to_string(value));
    }
    bool onConstValue(const int& value) {
        journal->push_back(name + ":const:" + std::to_string(value));
        return false;
    }
    void onVoid() { journal->push_back(name + ":void"); }
    bool onVoidWithSender(const void* sender) {
        journal->push_back(name + (sender ? ":sender" : ":nosender"));
        return handle;
    }
};

// Free functions cannot carry a journal, so they go through this pointer, which must be set by
// SetUp before any of them runs.
std::vector<std::string>* freeJournal = nullptr;
void freeListener(int& value) {
    freeJournal->push_back("free:" + std::to_string(value));
}
bool freeVoidListener() {
    freeJournal->push_back("free:void");
    return false;
}

class EventTest : public ::testing::Test {
protected:
    void SetUp() override { freeJournal = &journal; }
    std::vector<std::string> journal;
    // Aggregate initialisation leaves handle false; tests set it where they need it.
    Recorder make(const std::string& name) { return Recorder{&journal, name}; }
};

TEST_F(EventTest, ListenersRunByPriorityThenInOrderOfAdding) {
    ofEvent<int> event;
    Recorder late = make("late"), appA = make("appA"), appB = make("appB"), gui = make("gui");
    // Added out of order on purpose. gui at BEFORE_APP runs first, then the two APP listeners in
    // the order they were added, then AFTER_APP. None of them handles the event, so the notify
    // returns false.
    ofAddListener(event, &late, &Recorder::onValue, OF_EVENT_ORDER_AFTER_APP);
    ofAddListener(event, &appA, &Recorder::onValue, OF_EVENT_ORDER_APP);
    ofAddListener(event, &appB, &Recorder::onValue, OF_EVENT_ORDER_APP);
    ofAddListener(event, &gui, &Recorder::onValue, OF_EVENT_ORDER_BEFORE_APP);
    int value = 7;
    EXPECT_FALSE(ofNotifyEvent(event, value));
    EXPECT_EQ(journal, (std::vector<std::string>{"gui:7", "appA:7", "appB:7", "late:7"}));
}

TEST_F(EventTest, DefaultPriorityIsAfterTheApplication) {
    ofEvent<int> event;
    Recorder byDefault = make("default"), app = make("app");
    // With no priority argument the listener runs after the APP one, as the journal shows.
    ofAddListener(event, &byDefault, &Recorder::onValue);
    ofAddListener(event, &app, &Recorder::onValue, OF_EVENT_ORDER_APP);
    int value = 1;
    ofNotifyEvent(event, value);
    EXPECT_EQ(journal, (std::vector<std::string>{"app:1", "default:1"}));
}

TEST_F(EventTest, ListenerReturningTrueStopsTheNotification) {
    ofEvent<int> event;
    Recorder first = make("first"), stopper = make("stopper"), last = make("last");
    stopper.handle = true;
    // Plain numbers work as priorities, lowest first. stopper at 100 returns true, so last at 200
    // never runs and ofNotifyEvent reports true.
    ofAddListener(event, &first, &Recorder::onValueHandled, 0);
    ofAddListener(event, &stopper, &Recorder::onValueHandled, 100);
    ofAddListener(event, &last, &Recorder::onValue, 200);
    int value = 3;
    EXPECT_TRUE(ofNotifyEvent(event, value));
    EXPECT_EQ(journal, (std::vector<std::string>{"first:3", "stopper:3"}));
}

TEST_F(EventTest, EqualListenerIsHeldOnceAndRemovedByObjectFunctionAndPriority) {
    ofEvent<int> event;
    Recorder r = make("r");
    ofRemoveListener(event, &r, &Recorder::onValue, 200); // removing what is absent is harmless
    // A listener is identified by object, function and priority together, so adding the same three
    // again keeps a single entry.
    ofAddListener(event, &r, &Recorder::onValue, 200);
    ofAddListener(event, &r, &Recorder::onValue, 200);
    EXPECT_EQ(event.size(), 1u);
    ofAddListener(event, &r, &Recorder::onValue, 100);        // another priority is another listener
    ofAddListener(event, &r, &Recorder::onValueHandled, 200); // another function too
    EXPECT_EQ(event.size(), 3u);
    ofRemoveListener(event, &r, &Recorder::onValue, 100);
    ofRemoveListener(event, &r, &Recorder::onValueHandled, 200);
    int value = 5;
    ofNotifyEvent(event, value);
    EXPECT_EQ(journal, (std::vector<std::string>{"r:5"}));
    ofRemoveListener(event, &r, &Recorder::onValue, 200);
    EXPECT_EQ(event.size(), 0u);
}

TEST_F(EventTest, ListenerFormsWithSenderConstArgumentAndFreeFunctions) {
    ofEvent<int> event;
    Recorder r = make("r");
    ofAddListener(event, &r, &Recorder::onValueWithSender, 0);
    ofAddListener(event, &r, &Recorder::onConstValue, 1);
    ofAddListener(event, &freeListener, 2);
    int value = 9;
    // With &r as sender the sender-taking handler writes self; the second call passes no sender
    // and it writes other. The const-reference and free listeners run the same way both times.
    ofNotifyEvent(event, value, &r);
    ofNotifyEvent(event, value);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"r:self:9", "r:const:9", "free:9", "r:other:9", "r:const:9", "free:9"}));
    ofRemoveListener(event, &freeListener, 2);
    EXPECT_EQ(event.size(), 2u);
}

TEST_F(EventTest, VoidEventWithAndWithoutSender) {
    ofEvent<void> event;
    Recorder a = make("a"), b = make("b");
    b.handle = true;
    ofAddListener(event, &a, &Recorder::onVoid, 0);
    ofAddListener(event, &b, &Recorder::onVoidWithSender, 1);
    ofAddListener(event, &freeVoidListener, 2);
    // b returns true here, so this notify stops at b and the free listener at priority 2 is
    // missed. Once handle is false, the next notify reaches it.
    EXPECT_TRUE(ofNotifyEvent(event, &a));
    b.handle = false;
    EXPECT_FALSE(ofNotifyEvent(event));
    EXPECT_EQ(journal, (std::vector<std::string>{"a:void", "b:sender", "a:void", "b:nosender", "free:void"}));
    ofRemoveListener(event, &a, &Recorder::onVoid, 0);
    ofRemoveListener(event, &freeVoidListener, 2);
    EXPECT_EQ(event.size(), 1u);
}

// A listener that changes the listener list or notifies again from inside a notification.
struct Reentrant {
    ofEvent<int>* event;
    std::vector<std::string>* journal;
    // May be null when a test uses only notifyAgain.
    Recorder* victim;
    Recorder* newcomer;

    void removeVictim(int&) {
        journal->push_back("remove");
        ofRemoveListener(*event, victim, &Recorder::onValue, 200);
    }
    void addNewcomer(int&) {
        journal->push_back("add");
        ofAddListener(*event, newcomer, &Recorder::onValue, 300);
    }
    // Recurses while value is positive, so starting at 2 gives three nested notifications, 2, 1
    // and 0, each one finishing inside the listener of the one before.
    void notifyAgain(int& value) {
        journal->push_back("again:" + std::to_string(value));
        if (value > 0) {
            int smaller = value - 1;
            ofNotifyEvent(*event, smaller);
        }
    }
};

TEST_F(EventTest, ListenerMayRemoveAndAddListenersDuringNotification) {
    ofEvent<int> event;
    Recorder victim = make("victim"), newcomer = make("newcomer");
    Reentrant re{&event, &journal, &victim, &newcomer};
    // 100 and 150 run before the victim at 200, so it is removed before its turn comes. The
    // newcomer at 300 is added during the same notification but is not called in it.
    ofAddListener(event, &re, &Reentrant::removeVictim, 100);
    ofAddListener(event, &re, &Reentrant::addNewcomer, 150);
    ofAddListener(event, &victim, &Recorder::onValue, 200);
    int value = 1;
    ofNotifyEvent(event, value);
    // The removed listener is not called any more; the added one runs from the next notification on.
    EXPECT_EQ(journal, (std::vector<std::string>{"remove", "add"}));
    journal.clear();
    // The victim is now absent, so removing it again is harmless. Adding the newcomer again keeps
    // one entry, because object, function and priority all match.
    ofNotifyEvent(event, value);
    EXPECT_EQ(journal, (std::vector<std::string>{"remove", "add", "newcomer:1"}));
}

TEST_F(EventTest, ListenerMayNotifyTheSameEventAgain) {
    ofEvent<int> event;
    Reentrant re{&event, &journal, nullptr, nullptr};
    ofAddListener(event, &re, &Reentrant::notifyAgain, 100);
    int value = 2;
    ofNotifyEvent(event, value);
    EXPECT_EQ(journal, (std::vector<std::string>{"again:2", "again:1", "again:0"}));
}

// A class whose listener name is overloaded, as applications' mouse handlers often are.
struct Overloaded {
    int calls = 0;
    void handle(int&) { ++calls; }
    void handle(int, int) {}
};

TEST_F(EventTest, OverloadedListenerNameResolvesByTheEventType) {
    ofEvent<int> event;
    Overloaded o;
    // &Overloaded::handle names two functions. The ofEvent<int> type selects handle(int&), and the
    // removal finds the same one, so two notifies give one call.
    ofAddListener(event, &o, &Overloaded::handle, 100);
    int value = 0;
    ofNotifyEvent(event, value);
    ofRemoveListener(event, &o, &Overloaded::handle, 100);
    ofNotifyEvent(event, value);
    EXPECT_EQ(o.calls, 1);
}

struct Counting {
    // Atomic because both notifier threads call onValue at the same time.
    std::atomic<int> calls{0};
    void onValue(int&) { ++calls; }
};

// Two threads notify 2000 times each while this thread adds and removes transient 2000 times.
// steady must see exactly 4000 calls and end as the only listener. transient's count depends on
// timing and is not checked.
TEST_F(EventTest, NotifyingFromThreadsWhileListenersComeAndGo) {
    ofEvent<int> event;
    Counting steady, transient;
    ofAddListener(event, &steady, &Counting::onValue, 100);
    auto notifier = [&event] {
        for (int i = 0; i < 2000; ++i) {
            int value = i;
            ofNotifyEvent(event, value);
        }
    };
    std::thread a(notifier), b(notifier);
    for (int i = 0; i < 2000; ++i) {
        ofAddListener(event, &transient, &Counting::onValue, 50);
        ofRemoveListener(event, &transient, &Counting::onValue, 50);
    }
    a.join();
    b.join();
    EXPECT_EQ(steady.calls, 4000);
    EXPECT_EQ(event.size(), 1u);
}

} // namespace
