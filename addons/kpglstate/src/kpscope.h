#pragma once

#include "kpError.h"
#include "kpScopeBase.h"
#include "kpScopeT.h"
#include "kpstackmemory.h"

#include <new>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

// Binds at most one framebuffer and one shader for the span of a block; the end of the scope
// ends them in reverse order of pushing. Bind scopes nest strictly among themselves
// (independently of GL-state scopes), so a scope is never copied or moved. Drawing thread only.
class kpScope {
public:
    kpScope() { stack_memory().push_owner(this); }
    // Lets no error out: ending a scope while a later one is alive ends the program.
    ~kpScope();

    kpScope(const kpScope&) = delete;
    kpScope& operator=(const kpScope&) = delete;

    static kpStackMemory& stack_memory();

    // One target per type and scope (a second framebuffer needs an inner scope).
    template <class T>
    void push(T& target);

private:
    std::vector<kpScopeBase*> _entries;
    std::set<std::type_index> _bound_types;
};

// The class name as "Class ofFbo": demangled, with the "class " prefix the messages carry.
std::string kpReadableClassName(const std::type_info& type);

// The report's line number is fixed: it identifies the check, not where it is written.
template <class T>
void kpScope::push(T& target) {
    // The type is recorded before allocating: a push refused for ownership is not retried.
    if (!_bound_types.insert(std::type_index(typeid(T))).second) {
        kpRaiseError(__FILE__, 51, kpReadableClassName(typeid(T)) + " already exist!!!");
    }
    void* room = stack_memory().allocate<kpScopeT<T>>(this);
    _entries.push_back(new (room) kpScopeT<T>(target));
}
