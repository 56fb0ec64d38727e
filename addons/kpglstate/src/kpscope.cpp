/*
 * Gives bind scopes their own stack memory and ends their bindings newest first when the scope
 * ends. Also turns type names into readable text for error messages.
 */
#include "kpscope.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>

kpStackMemory& kpScope::stack_memory() {
    static kpStackMemory memory(1024);
    return memory;
}

kpScope::~kpScope() {
    kpStackMemory& memory = stack_memory();
    memory.check_top_owner(this);
    while (!_entries.empty()) {
        memory.deallocate(_entries.back(), this);
        _entries.pop_back();
    }
    memory.pop_owner();
}

std::string kpReadableClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = "class ";
    name += status == 0 ? demangled.get() : type.name();
    // Only the first letter is raised, giving "Class ofFbo"; if demangling fails, the raw type
    // name is used instead.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}
