#include "zentrel/entity/field_map_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

namespace chunks = zentrel::entity::entities::field_map_chunks;

uintptr_t chunk_of(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~(chunks::kChunkBytes - 1); }

// Each test carves on a thread of its own, so that the chunks it maps and unmaps are its own (the
// count is global; the test runner's thread may hold chunks of its maps, which stay as they are).
template <class F>
void on_own_thread(F&& f) {
  std::thread(std::forward<F>(f)).join();
}

TEST(FieldMapChunks, BlocksAreDistinctAlignedAndWholeUntilTheChunkIsFull) {
  on_own_thread([] {
    const size_t before = chunks::mapped_chunks();
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (const size_t bytes : {1u, 15u, 16u, 17u, 1000u, 4096u, 65'536u}) {
      auto* p = static_cast<unsigned char*>(chunks::carve(bytes));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << bytes;
      std::memset(p, static_cast<int>(blocks.size()), bytes);
      blocks.emplace_back(p, bytes);
    }
    // Each block still holds the bytes written into it: none overlaps another.
    const auto expect_intact = [&] {
      for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = 0; j < blocks[i].second; ++j) ASSERT_EQ(blocks[i].first[j], i);
    };
    // All of them fit one chunk, one after another.
    EXPECT_EQ(chunks::mapped_chunks(), before + 1);
    for (const auto& block : blocks) EXPECT_EQ(chunk_of(block.first), chunk_of(blocks[0].first));
    expect_intact();
    // The largest block still fits what is left; a second one does not, and a third does not fit
    // beside the second (a chunk holds its header too): three chunks in all.
    void* big1 = chunks::carve(chunks::kLargestBlock);
    void* big2 = chunks::carve(chunks::kLargestBlock);
    void* big3 = chunks::carve(chunks::kLargestBlock);
    EXPECT_EQ(chunk_of(big1), chunk_of(blocks[0].first));
    EXPECT_NE(chunk_of(big2), chunk_of(big1));
    EXPECT_NE(chunk_of(big3), chunk_of(big2));
    EXPECT_EQ(chunks::mapped_chunks(), before + 3);
    std::memset(big1, 0xAB, chunks::kLargestBlock);
    std::memset(big3, 0xCD, chunks::kLargestBlock);
    expect_intact();
    for (auto [p, bytes] : blocks) chunks::release(p);
    chunks::release(big1);
    EXPECT_EQ(chunks::mapped_chunks(), before + 2);  // the first chunk had no other hold left
    chunks::release(big2);
    chunks::release(big3);
    EXPECT_EQ(chunks::mapped_chunks(), before + 1);  // the one still carved from
    chunks::stop_carving();
    EXPECT_EQ(chunks::mapped_chunks(), before);
  });
}

TEST(FieldMapChunks, AChunkLivesUntilItsLastBlockIsReleasedOnAnyThread) {
  const size_t before = chunks::mapped_chunks();
  std::vector<void*> blocks;
  on_own_thread([&] {
    for (int i = 0; i < 5; ++i) blocks.push_back(chunks::carve(100'000));
    chunks::stop_carving();  // the carving thread is gone; its blocks are not
  });
  ASSERT_EQ(chunks::mapped_chunks(), before + 1);
  on_own_thread([&] {
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
      chunks::release(blocks[i]);
      EXPECT_EQ(chunks::mapped_chunks(), before + 1);
    }
    std::memset(blocks.back(), 0x5A, 100'000);  // still mapped and writable
  });
  chunks::release(blocks.back());
  EXPECT_EQ(chunks::mapped_chunks(), before);
}

TEST(FieldMapChunks, SizesOutsideTheRangeAreRefused) {
  on_own_thread([] {
    const size_t before = chunks::mapped_chunks();
    EXPECT_THROW(chunks::carve(0), std::bad_alloc);
    EXPECT_THROW(chunks::carve(chunks::kLargestBlock + 1), std::bad_alloc);
    EXPECT_EQ(chunks::mapped_chunks(), before);
  });
}

}  // namespace
