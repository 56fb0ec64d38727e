#pragma once

#include <thread>
#include <vector>

// Makes one allocation fail with std::bad_alloc, as an exhausted heap would: the first one made, once armed,
// by a thread other than the spared ones. The executable that links it replaces the global allocation
// operators.
namespace AllocationFault {

void arm(const std::vector<std::thread::id>& sparedThreads);
void disarm();

} // namespace AllocationFault
