/*
 * Tests a stack allocator, kpStackMemory, that places objects back to back in zero-filled blocks
 * of a set size. An object that would reach a block's end starts the next block instead. Freeing
 * steps back, and an owner stack decides who may allocate and free. Record's destructor bumps a
 * shared counter, reset in the fixture's SetUp, so each test can see whether deallocate ran it.
 * Errors are observed through captureError, which compares both the thrown message and the printed
 * report.
 */
#include "kpstackmemory.h"

#include "ErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Counted by Record's destructor; StackMemory::SetUp zeroes it, and only fixture tests read it.
int destroyedCount = 0;

// The virtual destructor makes Record polymorphic, so deallocate<Record> can destroy a Sized
// object through a base pointer, and typeid through it names the derived type.
struct Record {
    virtual ~Record() { ++destroyedCount; }
};

// A record of exactly Size bytes.
template <std::size_t Size>
struct Sized : Record {
    // Sizes the payload so that sizeof(Sized<Size>) equals Size for the multiples of 8 used here;
    // every offset check below relies on it.
    unsigned char payload[Size - sizeof(Record)];
};

// Takes raw storage from allocate<T>, which also records sizeof(T) in type_sizes, and builds T in
// it with placement new; such objects go back only through deallocate.
template <class T>
T* make(kpStackMemory& memory, const void* owner = nullptr) {
    return new (memory.allocate<T>(owner)) T;
}

// Byte pointers let tests compare addresses and add byte counts, as in bytes(first) + 1016.
const unsigned char* bytes(const void* p) {
    return static_cast<const unsigned char*>(p);
}

class StackMemory : public testing::Test {
protected:
    void SetUp() override { destroyedCount = 0; }
    // 1024-byte blocks, so any object reaching byte 1024 is pushed into a second block.
    kpStackMemory memory{1024};
};

} // namespace

// With 1024-byte blocks, a 1016-byte object leaves 8 bytes, and an 8-byte object would end exactly
// at 1024, so it moves; with 2048 it stays at offset 1016. A requested size of 0 behaves like
// 1024.
TEST(StackMemoryBlockSize, ZeroMeansKilobyteOtherValuesAreKept) {
    struct Case {
        uint64_t requested;
        bool eightBytesAfter1016Stay;
    };
    for (const Case c : {Case{0, false}, Case{1024, false}, Case{2048, true}}) {
        kpStackMemory memory(c.requested);
        auto* first = make<Sized<1016>>(memory);
        auto* second = make<Sized<8>>(memory);
        EXPECT_EQ(bytes(second) == bytes(first) + 1016, c.eightBytesAfter1016Stay) << "block size " << c.requested;
    }
    // In a 64-byte block, 48 + 8 ends at 56 and stays; a further 8 would end at 64, the block's
    // end, so it moves.
    kpStackMemory small(64);
    auto* first = make<Sized<48>>(small);
    auto* staying = make<Sized<8>>(small);
    auto* moving = make<Sized<8>>(small);
    EXPECT_EQ(bytes(staying), bytes(first) + 48);
    EXPECT_NE(bytes(moving), bytes(first) + 56);
}

TEST_F(StackMemory, ObjectsLieBackToBackInZeroFilledBlocks) {
    auto* a = make<Sized<16>>(memory);
    auto* b = make<Sized<40>>(memory);
    auto* c = make<Sized<8>>(memory);
    EXPECT_EQ(bytes(b), bytes(a) + 16);
    EXPECT_EQ(bytes(c), bytes(b) + 40);
    EXPECT_EQ(kpStackMemory::type_sizes().at(typeid(Sized<40>)), 40);
    // Allocated without construction at offset 16 + 40 + 8 = 64, so its bytes show the block's
    // initial fill.
    auto* raw = static_cast<const unsigned char*>(memory.allocate<Sized<64>>(nullptr));
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(raw[i], 0) << "byte " << i << " of a fresh block";
    }
}

// 1000 + 24 = 1024 reaches the block's end, so the second object lands outside the first block's
// 1024 bytes.
TEST_F(StackMemory, ObjectEndingExactlyAtBlockEndStartsNextBlock) {
    auto* filler = make<Sized<1000>>(memory);
    auto* ending = make<Sized<24>>(memory);
    EXPECT_NE(bytes(ending), bytes(filler) + 1000);
    EXPECT_TRUE(bytes(ending) < bytes(filler) || bytes(ending) >= bytes(filler) + 1024);

    // Freed newest first, as a stack needs; afterwards 1000 + 16 = 1016 fits in the first block
    // again.
    memory.deallocate<Record>(ending, nullptr);
    memory.deallocate<Record>(filler, nullptr);
    filler = make<Sized<1000>>(memory);
    auto* fitting = make<Sized<16>>(memory);
    EXPECT_EQ(bytes(fitting), bytes(filler) + 1000);
}

// After freeing all three, the filler returns to offset 0 of the first block, and the next 24-byte
// object goes to the start of the already made second block.
TEST_F(StackMemory, SecondBlockIsReusedAfterSteppingBack) {
    auto* filler = make<Sized<1000>>(memory);
    auto* inSecond = make<Sized<24>>(memory);
    auto* next = make<Sized<32>>(memory);
    EXPECT_EQ(bytes(next), bytes(inSecond) + 24);
    memory.deallocate<Record>(next, nullptr);
    memory.deallocate<Record>(inSecond, nullptr);
    memory.deallocate<Record>(filler, nullptr);

    auto* filler2 = make<Sized<1000>>(memory);
    EXPECT_EQ(bytes(filler2), bytes(filler));
    auto* again = make<Sized<24>>(memory);
    EXPECT_EQ(bytes(again), bytes(inSecond)) << "a third block was made instead of reusing the second";
}

// Freeing the only object of the second block leaves the offset at that block's start, so the next
// object reuses its address; freeing the filler then returns to offset 0. Three destructions:
// only, after, filler.
TEST_F(StackMemory, FreeingOnlyObjectOfSecondBlockLeavesOffsetAtItsStart) {
    auto* filler = make<Sized<1000>>(memory);
    auto* only = make<Sized<24>>(memory);
    memory.deallocate<Record>(only, nullptr);

    // The next object starts the second block, not at byte 1000 of the first.
    auto* after = make<Sized<16>>(memory);
    EXPECT_EQ(bytes(after), bytes(only));
    memory.deallocate<Record>(after, nullptr);

    // Stepping back to the end of the first block's last object frees it.
    EXPECT_NO_THROW(memory.deallocate<Record>(filler, nullptr));
    EXPECT_EQ(bytes(make<Sized<8>>(memory)), bytes(filler));
    EXPECT_EQ(destroyedCount, 3);
}

// `memory` holds nothing, so the record from `other` is refused, but only after its destructor has
// run; the message is thrown with nothing printed.
TEST_F(StackMemory, DeallocatingWithNothingAllocatedThrowsAfterDestroying) {
    kpStackMemory other(1024);
    auto* record = make<Sized<16>>(other);
    const ErrorCapture outcome = captureError([&] { memory.deallocate<Record>(record, nullptr); });
    EXPECT_EQ(outcome.message, "Can't be deallocated!!!");
    EXPECT_EQ(outcome.printed, "");
    EXPECT_EQ(destroyedCount, 1);
}

// A size equal to the block, 1024, is refused like a larger one, yet its size is still entered in
// type_sizes.
TEST_F(StackMemory, ObjectsOfAWholeBlockOrMoreAreRefusedWithoutReport) {
    const ErrorCapture whole = captureError([&] { memory.allocate<Sized<1024>>(nullptr); });
    EXPECT_EQ(whole.message, "obj_size > _block_size");
    EXPECT_EQ(whole.printed, "");
    EXPECT_EQ(kpStackMemory::type_sizes().at(typeid(Sized<1024>)), 1024);

    const ErrorCapture larger = captureError([&] { memory.allocate<Sized<1032>>(nullptr); });
    EXPECT_EQ(larger.message, "obj_size > _block_size");

    // Nothing moved: the first object still starts the first block, and the largest
    // object that fits still fits.
    auto* first = make<Sized<1016>>(memory);
    auto* next = make<Sized<8>>(memory);
    EXPECT_NE(bytes(next), bytes(first) + 1016);
}

// A type that was never allocated has no entry, so deallocate throws out_of_range before
// destroying; the test deletes the object itself.
TEST_F(StackMemory, UnknownTypeIsNotDestroyed) {
    struct NeverAllocated : Record {};
    auto* stray = new NeverAllocated;
    EXPECT_THROW(memory.deallocate<Record>(stray, nullptr), std::out_of_range);
    EXPECT_EQ(destroyedCount, 0);
    delete stray;
}

// The owner stack starts with a null owner. Allocating for any owner other than the top is
// reported, and it leaves the offset unchanged.
TEST_F(StackMemory, OnlyTopOwnerAllocates) {
    int outer = 0;
    int inner = 0;
    EXPECT_NO_THROW(make<Sized<16>>(memory, nullptr)) << "the bottom owner is null";

    expectReport(captureError([&] { make<Sized<16>>(memory, &outer); }), "kpstackmemory.h", 65,
                 "Can't allocate other owner's memory!!!");

    memory.push_owner(&outer);
    auto* outerRecord = make<Sized<16>>(memory, &outer);
    memory.push_owner(&inner);
    expectReport(captureError([&] { make<Sized<16>>(memory, &outer); }), "kpstackmemory.h", 65,
                 "Can't allocate other owner's memory!!!");
    auto* innerRecord = make<Sized<16>>(memory, &inner);
    EXPECT_EQ(bytes(innerRecord), bytes(outerRecord) + 16) << "a refused allocation moved the stack";

    // Inner's object is freed before inner is popped; outer then becomes the top again.
    memory.deallocate<Record>(innerRecord, &inner);
    memory.pop_owner();
    EXPECT_NO_THROW(make<Sized<16>>(memory, &outer));
}

// A non-top owner may not free, and a refused deallocation destroys nothing; a null owner frees
// even while inner is on top.
TEST_F(StackMemory, OnlyTopOwnerOrNullOwnerDeallocates) {
    int outer = 0;
    int inner = 0;
    memory.push_owner(&outer);
    auto* first = make<Sized<16>>(memory, &outer);
    auto* second = make<Sized<16>>(memory, &outer);
    memory.push_owner(&inner);

    expectReport(captureError([&] { memory.deallocate<Record>(second, &outer); }), "kpstackmemory.h", 85,
                 "Can't deallocate other owner's object!!!");
    EXPECT_EQ(destroyedCount, 0) << "a refused deallocation destroyed the object";

    EXPECT_NO_THROW(memory.deallocate<Record>(second, nullptr));
    EXPECT_EQ(destroyedCount, 1);
    memory.pop_owner();
    EXPECT_NO_THROW(memory.deallocate<Record>(first, &outer));
    EXPECT_EQ(destroyedCount, 2);
}

// check_top_owner reports any owner but the top, and it does not pop: inner can still allocate
// afterwards.
TEST_F(StackMemory, CheckTopOwnerNeitherPopsNorChanges) {
    int outer = 0;
    int inner = 0;
    memory.push_owner(&outer);
    memory.push_owner(&inner);
    expectReport(captureError([&] { memory.check_top_owner(&outer); }), "kpstackmemory.h", 129,
                 "The last pushed owner must be popped first!!!");

    const ErrorCapture top = captureError([&] { memory.check_top_owner(&inner); });
    EXPECT_EQ(top.message, "");
    EXPECT_EQ(top.printed, "");
    memory.check_top_owner(&inner);
    EXPECT_NO_THROW(make<Sized<16>>(memory, &inner)) << "check_top_owner popped the owner";

    memory.pop_owner();
    EXPECT_NO_THROW(memory.check_top_owner(&outer));
}

// Popping with only the null bottom owner left does nothing, and null stays on top.
TEST_F(StackMemory, BottomOwnerIsNeverPopped) {
    memory.pop_owner();
    memory.pop_owner();
    EXPECT_NO_THROW(memory.check_top_owner(nullptr));
    EXPECT_NO_THROW(make<Sized<16>>(memory, nullptr));
}

TEST(StackMemoryReport, HasTheFourLinesOfTheAddon) {
    // The thrown message is the text alone; the printed report is errorReport built from the same
    // file, line and text.
    const ErrorCapture outcome = captureError([] { kpRaiseError(__FILE__, 42, "Something went wrong"); });
    EXPECT_EQ(outcome.message, "Something went wrong");
    EXPECT_EQ(outcome.printed, errorReport(__FILE__, 42, "Something went wrong"));
}
