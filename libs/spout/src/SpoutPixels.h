#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Memory for the pixels of frames: each block a private mapping of its own, whose pages take no memory until
// they are written and go back to the system as soon as the block is freed. Elements are left as they are when
// made (a page never written reads as zeros), so that room for a whole image can be had at once and costs only
// the part of it copied so far.
template <typename T>
struct SpoutPixelAllocator {
    using value_type = T;

    SpoutPixelAllocator() = default;
    template <typename U>
    SpoutPixelAllocator(const SpoutPixelAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        void* block = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count) noexcept { munmap(block, count * sizeof(T)); }
    // Growing writes nothing: every byte is the copy's to write.
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }

    template <typename U>
    bool operator==(const SpoutPixelAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const SpoutPixelAllocator<U>&) const noexcept {
        return false;
    }
};

using SpoutPixels = std::vector<uint8_t, SpoutPixelAllocator<uint8_t>>;
