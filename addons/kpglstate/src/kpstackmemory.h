#pragma once

#include "kpError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

// Block allocator for the undo records of the scopes. Records are placed back to back and
// taken back strictly in reverse order; blocks are made on demand and kept, so a steady
// save-and-restore pattern stops touching the heap. Only the owner on top of the owner
// stack may allocate, which keeps the scopes of one stack memory strictly nested.
// Used on the drawing thread only; nothing is locked.
class kpStackMemory {
public:
    // A block size of 0 means 1024 bytes.
    explicit kpStackMemory(uint64_t block_size);
    ~kpStackMemory();

    kpStackMemory(const kpStackMemory&) = delete;
    kpStackMemory& operator=(const kpStackMemory&) = delete;

    // Size of every type ever allocated, keyed by its run-time type; shared by all stack memories.
    static std::map<std::type_index, int32_t>& type_sizes();

    void push_owner(const void* owner);
    // The null owner at the bottom is never removed.
    void pop_owner();
    void check_top_owner(const void* owner) const;

    // Room for one T, in which the caller constructs its T. Never null; failures throw.
    template <class T>
    void* allocate(const void* owner);

    // Destroys the object through its virtual destructor and gives its bytes back from the top
    // of the stack. A null owner skips the owner check.
    template <class Base>
    void deallocate(Base* object, const void* owner);

private:
    void* place(uint64_t size);
    void release(uint64_t size);

    uint64_t _block_size;
    std::vector<std::unique_ptr<unsigned char[]>> _blocks;
    // Per block: the offset within the block at which its last live object ends.
    std::vector<uint64_t> _used_bytes;
    // Position of the next object over all blocks taken end to end.
    uint64_t _offset;
    std::vector<const void*> _owners;
};

// The line numbers of the reports below are fixed: they identify the check, not where it is written.

inline void kpStackMemory::check_top_owner(const void* owner) const {
    if (owner != _owners.back()) {
        kpRaiseError(__FILE__, 129, "The last pushed owner must be popped first!!!");
    }
}

template <class T>
void* kpStackMemory::allocate(const void* owner) {
    static_assert(std::has_virtual_destructor<T>::value,
                  "objects of a stack memory are destroyed through a virtual destructor");
    // No alignment step between objects: that is only sound for pointer-aligned types.
    static_assert(alignof(T) <= alignof(void*), "over-aligned types cannot be placed back to back");
    if (owner != _owners.back()) {
        kpRaiseError(__FILE__, 65, "Can't allocate other owner's memory!!!");
    }
    type_sizes()[std::type_index(typeid(T))] = static_cast<int32_t>(sizeof(T));
    return place(sizeof(T));
}

template <class Base>
void kpStackMemory::deallocate(Base* object, const void* owner) {
    static_assert(std::has_virtual_destructor<Base>::value,
                  "objects of a stack memory are destroyed through a virtual destructor");
    if (owner != nullptr && owner != _owners.back()) {
        kpRaiseError(__FILE__, 85, "Can't deallocate other owner's object!!!");
    }
    const int32_t size = type_sizes().at(std::type_index(typeid(*object)));
    object->~Base();
    release(static_cast<uint64_t>(size));
}
