/*
 * Replaces the global operator new so that, once armed, exactly one allocation throws
 * std::bad_alloc: the first one made by a thread not in the spared list. arm stores the spared
 * threads before raising the flag, so copying that list cannot consume the fault.
 */
#include "AllocationFault.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::mutex sparedMutex;
std::vector<std::thread::id> spared;

bool takeFault() {
    if (!armed.load()) return false;
    {
        std::lock_guard<std::mutex> lock(sparedMutex);
        if (std::find(spared.begin(), spared.end(), std::this_thread::get_id()) != spared.end()) return false;
    }
    // exchange lets only one thread see true and clear it, so the fault fires once even when
    // threads allocate at the same time.
    return armed.exchange(false);
}

} // namespace

namespace AllocationFault {

void arm(const std::vector<std::thread::id>& sparedThreads) {
    {
        std::lock_guard<std::mutex> lock(sparedMutex);
        spared = sparedThreads;
    }
    armed = true;
}

void disarm() {
    armed = false;
}

} // namespace AllocationFault

void* operator new(std::size_t size) {
    if (takeFault()) throw std::bad_alloc();
    // A zero-size request is treated as one byte, so new still returns a distinct non-null
    // pointer.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
