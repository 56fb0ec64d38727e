/*
 * Implements a typed publish-subscribe event whose listeners are member functions with their
 * object or free functions, each wrapped into one uniform call. ofEvent<T> and ofEvent<void> turn
 * every accepted listener signature into an identity (ListenerId) and a wrapper, and hand both to
 * ofEventCore. ofEventCore stores, deduplicates, removes and notifies them under one recursive
 * mutex, in a single list sorted by priority. A notification walks a copy of that list in order
 * and stops at the first listener that returns true. The free ofAddListener, ofRemoveListener and
 * ofNotifyEvent forward to add, remove and notify, and a remove must pass the same object,
 * function and priority as its add.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Listener priorities: lower runs first. The GUI listens before the application, the container tree after it.
enum ofEventOrder {
    // Priorities are plain ints compared with <, so any value may be passed: 150 runs after
    // OF_EVENT_ORDER_APP listeners and before OF_EVENT_ORDER_AFTER_APP ones.
    OF_EVENT_ORDER_BEFORE_APP = 0,
    OF_EVENT_ORDER_APP = 100,
    OF_EVENT_ORDER_AFTER_APP = 200,
};

class ofEventArgs {};

namespace of_priv {

// What makes two subscriptions equal: the same object, the same function and the same priority.
struct ListenerId {
    // Null for free functions, which addFunction registers without an object.
    const void* object = nullptr;
    // The function's type name followed by the raw bytes of the function or member pointer, so two
    // pointers of one type still differ.
    std::string function;
    int priority = 0;

    // Priority is part of the identity: the same method added at two priorities makes two
    // subscriptions, and a remove with a priority other than the add's finds nothing.
    bool operator==(const ListenerId& other) const {
        return object == other.object && priority == other.priority && function == other.function;
    }
};

template <class Function>
ListenerId makeListenerId(const void* object, const Function& function, int priority) {
    ListenerId id;
    id.object = object;
    id.function = typeid(Function).name();
    // Every byte of the pointer is appended, including zero bytes, which std::string keeps and
    // compares. Member function pointers can be larger than plain pointers and are copied whole.
    id.function.append(reinterpret_cast<const char*>(&function), sizeof(Function));
    id.priority = priority;
    return id;
}

// Calls a listener; a bool result of true reports the event as handled.
template <class Function, class... Args>
bool invokeListener(Function&& function, Args&&... args) {
    using Result = std::invoke_result_t<Function, Args...>;
    static_assert(std::is_void<Result>::value || std::is_same<Result, bool>::value,
                  "an event listener returns void or bool");
    // A void listener can never stop the notification, because it always reports false.
    if constexpr (std::is_void<Result>::value) {
        std::invoke(std::forward<Function>(function), std::forward<Args>(args)...);
        return false;
    } else {
        return std::invoke(std::forward<Function>(function), std::forward<Args>(args)...);
    }
}

// Listener list shared by ofEvent<T> and ofEvent<void>. Args is empty for events without a value.
// A recursive mutex is held while listeners are added, removed and notified, so a listener may add or remove
// listeners or notify again on the same thread. A listener removed during a notification is not called
// afterwards; one added during a notification is called from the next notification on.
template <class... Args>
class ofEventCore {
public:
    using Call = std::function<bool(const void* sender, Args&... args)>;

    ofEventCore() = default;
    // A copy gets new Listener records with the same id and call. The two events' active flags are
    // therefore separate, and clearing one event leaves the other's listeners running.
    ofEventCore(const ofEventCore& other) { copyFrom(other); }
    ofEventCore& operator=(const ofEventCore& other) {
        // Without this check, copyFrom would mark this event's own records inactive, and a
        // notification running on it would skip its remaining listeners.
        if (this != &other) copyFrom(other);
        return *this;
    }
    virtual ~ofEventCore() = default;

    size_t size() const {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return listeners.size();
    }

    void clear() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Records are marked inactive before they are dropped, because a running notification
        // holds its own snapshot of them and checks the flag before each call.
        for (auto& listener : listeners) listener->active = false;
        listeners.clear();
    }

protected:
    // Held through shared_ptr so that the list and a notification's snapshot share one record; the
    // active flag is what tells the snapshot that a listener is gone.
    struct Listener {
        ListenerId id;
        Call call;
        bool active = true;
    };

    // An equal listener is held once; among equal priorities the earlier one runs first.
    void addListener(ListenerId id, Call call) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Adding an equal listener again changes nothing: the call and the place in the order stay
        // those of the first add.
        for (auto& listener : listeners)
            if (listener->id == id) return;
        // The list stays sorted by priority, and only this insert keeps it so. upper_bound returns
        // the first listener of strictly higher priority, so the new one lands after every equal
        // one: with priorities 0, 100, 100, 200, a new 100 is inserted at index 3.
        auto position = std::upper_bound(
            listeners.begin(), listeners.end(), id.priority,
            [](int priority, const std::shared_ptr<Listener>& listener) { return priority < listener->id.priority; });
        auto listener = std::make_shared<Listener>();
        listener->id = std::move(id);
        listener->call = std::move(call);
        listeners.insert(position, std::move(listener));
    }

    void removeListener(const ListenerId& id) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        for (auto it = listeners.begin(); it != listeners.end(); ++it) {
            // At most one record can match, since addListener refuses duplicates, so the loop
            // stops at the first match.
            if ((*it)->id == id) {
                (*it)->active = false;
                listeners.erase(it);
                return;
            }
        }
    }

    // Returns true when a listener handled the event, which ends the notification.
    bool notifyListeners(const void* sender, Args&... args) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Iterating a copy of the pointers lets listeners add or remove during the call without
        // invalidating the loop. Listeners added meanwhile are not in the copy; removed ones are,
        // but are skipped below by their flag.
        const auto snapshot = listeners;
        for (const auto& listener : snapshot) {
            if (!listener->active) continue;
            // The first true ends the notification; later listeners, even those of the same
            // priority, are not called.
            if (listener->call(sender, args...)) return true;
        }
        return false;
    }

private:
    void copyFrom(const ofEventCore& other) {
        // The other event's list is copied under its own lock only, and this event's lock is taken
        // afterwards, so the two mutexes are never held at once.
        std::vector<std::shared_ptr<Listener>> copies;
        {
            std::lock_guard<std::recursive_mutex> lock(other.mutex);
            for (const auto& listener : other.listeners) {
                auto copy = std::make_shared<Listener>();
                copy->id = listener->id;
                copy->call = listener->call;
                copies.push_back(std::move(copy));
            }
        }
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Outgoing records are deactivated as in clear, in case a notification is running on this
        // event.
        for (auto& listener : listeners) listener->active = false;
        listeners = std::move(copies);
    }

    // mutable so that the const size() can lock it.
    mutable std::recursive_mutex mutex;
    std::vector<std::shared_ptr<Listener>> listeners;
};

} // namespace of_priv

// An event carrying a value of type T by reference. Listeners take (T&) or (const void* sender, T&)
// (or the const T& forms) and return void or bool; true stops the notification.
template <class T>
class ofEvent : public of_priv::ofEventCore<T> {
public:
    // The member overloads take the object as Listener* and the method of Class separately, so
    // Listener may be a class derived from Class. R is checked to be void or bool when the wrapper
    // is built.
    template <class Listener, class Class, class R>
    void add(Listener* object, R (Class::*method)(T&), int priority) {
        addMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void add(Listener* object, R (Class::*method)(const T&), int priority) {
        addMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void add(Listener* object, R (Class::*method)(const void*, T&), int priority) {
        addMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void add(Listener* object, R (Class::*method)(const void*, const T&), int priority) {
        addMember(object, method, priority);
    }
    template <class R>
    void add(R (*function)(T&), int priority) {
        addFunction(function, priority);
    }
    template <class R>
    void add(R (*function)(const T&), int priority) {
        addFunction(function, priority);
    }
    template <class R>
    void add(R (*function)(const void*, T&), int priority) {
        addFunction(function, priority);
    }
    template <class R>
    void add(R (*function)(const void*, const T&), int priority) {
        addFunction(function, priority);
    }

    // A remove matches only the exact object, method and priority of its add; with any other
    // combination it does nothing.
    template <class Listener, class Class, class R>
    void remove(Listener* object, R (Class::*method)(T&), int priority) {
        removeMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void remove(Listener* object, R (Class::*method)(const T&), int priority) {
        removeMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void remove(Listener* object, R (Class::*method)(const void*, T&), int priority) {
        removeMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void remove(Listener* object, R (Class::*method)(const void*, const T&), int priority) {
        removeMember(object, method, priority);
    }
    template <class R>
    void remove(R (*function)(T&), int priority) {
        removeFunction(function, priority);
    }
    template <class R>
    void remove(R (*function)(const T&), int priority) {
        removeFunction(function, priority);
    }
    template <class R>
    void remove(R (*function)(const void*, T&), int priority) {
        removeFunction(function, priority);
    }
    template <class R>
    void remove(R (*function)(const void*, const T&), int priority) {
        removeFunction(function, priority);
    }

    // Returns true when a listener handled the event.
    bool notify(const void* sender, T& args) { return this->notifyListeners(sender, args); }
    // Listeners receive a null sender.
    bool notify(T& args) { return this->notifyListeners(nullptr, args); }

private:
    template <class Listener, class Method>
    void addMember(Listener* object, Method method, int priority) {
        // The wrapper captures the object pointer and the method by value, and the event never
        // owns the object. The id and the call are built from the same object and method.
        this->addListener(of_priv::makeListenerId(object, method, priority),
                          [object, method](const void* sender, T& args) {
                              // The sender form is chosen when the method can take (sender,
                              // value); otherwise the sender is dropped. The T& args also bind to
                              // const T& parameters.
                              if constexpr (std::is_invocable<Method, Listener*, const void*, T&>::value)
                                  return of_priv::invokeListener(method, object, sender, args);
                              else
                                  return of_priv::invokeListener(method, object, args);
                          });
    }
    template <class Listener, class Method>
    void removeMember(Listener* object, Method method, int priority) {
        this->removeListener(of_priv::makeListenerId(object, method, priority));
    }
    template <class Function>
    void addFunction(Function function, int priority) {
        // The id has a null object, so free functions are told apart by their pointer alone.
        this->addListener(of_priv::makeListenerId(nullptr, function, priority),
                          [function](const void* sender, T& args) {
                              if constexpr (std::is_invocable<Function, const void*, T&>::value)
                                  return of_priv::invokeListener(function, sender, args);
                              else
                                  return of_priv::invokeListener(function, args);
                          });
    }
    template <class Function>
    void removeFunction(Function function, int priority) {
        this->removeListener(of_priv::makeListenerId(nullptr, function, priority));
    }
};

// An event without a value. Listeners take () or (const void* sender) and return void or bool.
template <>
class ofEvent<void> : public of_priv::ofEventCore<> {
public:
    template <class Listener, class Class, class R>
    void add(Listener* object, R (Class::*method)(), int priority) {
        addMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void add(Listener* object, R (Class::*method)(const void*), int priority) {
        addMember(object, method, priority);
    }
    template <class R>
    void add(R (*function)(), int priority) {
        addFunction(function, priority);
    }
    template <class R>
    void add(R (*function)(const void*), int priority) {
        addFunction(function, priority);
    }

    template <class Listener, class Class, class R>
    void remove(Listener* object, R (Class::*method)(), int priority) {
        removeMember(object, method, priority);
    }
    template <class Listener, class Class, class R>
    void remove(Listener* object, R (Class::*method)(const void*), int priority) {
        removeMember(object, method, priority);
    }
    template <class R>
    void remove(R (*function)(), int priority) {
        removeFunction(function, priority);
    }
    template <class R>
    void remove(R (*function)(const void*), int priority) {
        removeFunction(function, priority);
    }

    // Without a sender, listeners receive null.
    bool notify(const void* sender = nullptr) { return notifyListeners(sender); }

private:
    template <class Listener, class Method>
    void addMember(Listener* object, Method method, int priority) {
        // Wraps the listener as ofEvent<T>::addMember does, without the value argument: the sender
        // form is used when the method accepts one.
        addListener(of_priv::makeListenerId(object, method, priority), [object, method](const void* sender) {
            if constexpr (std::is_invocable<Method, Listener*, const void*>::value)
                return of_priv::invokeListener(method, object, sender);
            else
                return of_priv::invokeListener(method, object);
        });
    }
    template <class Listener, class Method>
    void removeMember(Listener* object, Method method, int priority) {
        removeListener(of_priv::makeListenerId(object, method, priority));
    }
    template <class Function>
    void addFunction(Function function, int priority) {
        addListener(of_priv::makeListenerId(nullptr, function, priority), [function](const void* sender) {
            if constexpr (std::is_invocable<Function, const void*>::value)
                return of_priv::invokeListener(function, sender);
            else
                return of_priv::invokeListener(function);
        });
    }
    template <class Function>
    void removeFunction(Function function, int priority) {
        removeListener(of_priv::makeListenerId(nullptr, function, priority));
    }
};

// The framework's free functions, as applications write them:
//   ofAddListener(event, this, &MyClass::onEvent, OF_EVENT_ORDER_APP);
// They forward to ofEvent::add and ofEvent::remove, which check the listener against the event. Each takes
// the listener as (Value&...) or (const void* sender, Value&...) rather than any type, so that an overloaded
// listener name still picks its overload that takes the event's value by reference.
template <class T, class Listener, class Class, class R, class... Value>
void ofAddListener(ofEvent<T>& event, Listener* object, R (Class::*method)(Value&...),
                   int priority = OF_EVENT_ORDER_AFTER_APP) {
    // Defaults to OF_EVENT_ORDER_AFTER_APP, as ofRemoveListener does, so an add and a remove that
    // both omit the priority match each other.
    event.add(object, method, priority);
}
template <class T, class Listener, class Class, class R, class... Value>
void ofAddListener(ofEvent<T>& event, Listener* object, R (Class::*method)(const void*, Value&...),
                   int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.add(object, method, priority);
}
template <class T, class R, class... Value>
void ofAddListener(ofEvent<T>& event, R (*function)(Value&...), int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.add(function, priority);
}
template <class T, class R, class... Value>
void ofAddListener(ofEvent<T>& event, R (*function)(const void*, Value&...), int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.add(function, priority);
}

template <class T, class Listener, class Class, class R, class... Value>
void ofRemoveListener(ofEvent<T>& event, Listener* object, R (Class::*method)(Value&...),
                      int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.remove(object, method, priority);
}
template <class T, class Listener, class Class, class R, class... Value>
void ofRemoveListener(ofEvent<T>& event, Listener* object, R (Class::*method)(const void*, Value&...),
                      int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.remove(object, method, priority);
}
template <class T, class R, class... Value>
void ofRemoveListener(ofEvent<T>& event, R (*function)(Value&...), int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.remove(function, priority);
}
template <class T, class R, class... Value>
void ofRemoveListener(ofEvent<T>& event, R (*function)(const void*, Value&...),
                      int priority = OF_EVENT_ORDER_AFTER_APP) {
    event.remove(function, priority);
}

// Notifies in priority order; returns true when a listener handled the event.
template <class T, class Sender>
bool ofNotifyEvent(ofEvent<T>& event, T& args, Sender* sender) {
    // The sender is passed on as const void*, so listeners get only its address and must know its
    // type to use it.
    return event.notify(sender, args);
}
template <class T>
bool ofNotifyEvent(ofEvent<T>& event, T& args) {
    return event.notify(args);
}
template <class Sender>
bool ofNotifyEvent(ofEvent<void>& event, Sender* sender) {
    return event.notify(sender);
}
inline bool ofNotifyEvent(ofEvent<void>& event) {
    return event.notify(nullptr);
}
