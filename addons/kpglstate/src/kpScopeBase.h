#pragma once

// Base of the entries of a bind scope. Entries live only in kpScope::stack_memory(); the
// destructor of each kind ends its binding.
struct kpScopeBase {
    virtual ~kpScopeBase() = default;
};
