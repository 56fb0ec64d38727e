#include "kpstackmemory.h"

#include <stdexcept>

kpStackMemory::kpStackMemory(uint64_t block_size)
    : _block_size(block_size == 0 ? 1024 : block_size), _used_bytes(1, 0), _offset(0), _owners(1, nullptr) {
    _blocks.push_back(std::make_unique<unsigned char[]>(_block_size));
}

kpStackMemory::~kpStackMemory() = default;

std::map<std::type_index, int32_t>& kpStackMemory::type_sizes() {
    static std::map<std::type_index, int32_t> sizes;
    return sizes;
}

void kpStackMemory::push_owner(const void* owner) {
    _owners.push_back(owner);
}

void kpStackMemory::pop_owner() {
    if (_owners.size() > 1) {
        _owners.pop_back();
    }
}

void* kpStackMemory::place(uint64_t size) {
    // An object of a whole block would end exactly at the block's end, which _used_bytes
    // cannot record for that block, so it is refused like a larger one.
    if (size >= _block_size) {
        throw std::runtime_error("obj_size > _block_size");
    }
    const uint64_t B = _block_size;
    // An object never straddles two blocks nor ends exactly at a block's end: such an
    // object starts the next block, which is made when it does not exist yet.
    if (_offset / B < (_offset + size) / B) {
        const uint64_t k = (_offset + size) / B;
        _offset = k * B;
        if (k == _blocks.size()) {
            _blocks.push_back(std::make_unique<unsigned char[]>(B));
            _used_bytes.push_back(0);
        }
    }
    void* room = _blocks[_offset / B].get() + _offset % B;
    _offset += size;
    _used_bytes[_offset / B] = _offset % B;
    return room;
}

void kpStackMemory::release(uint64_t size) {
    const uint64_t B = _block_size;
    // At the start of a block nothing of it is live: the top of the stack is the end of the
    // previous block's last object.
    if (_offset != 0 && _offset % B == 0) {
        const uint64_t k = _offset / B;
        _offset = (k - 1) * B + _used_bytes[k - 1];
    }
    if (_offset % B < size) {
        throw std::runtime_error("Can't be deallocated!!!");
    }
    _offset -= size;
    _used_bytes[_offset / B] -= size;
}
