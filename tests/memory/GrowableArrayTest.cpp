/*
 * These tests check TDynArray as driven by quorvel::AppendGrowing and ResetArray: its starting
 * length, its doubling rule, default reads of unwritten entries, and what a reset keeps. The last
 * test checks that TLowBytes keeps its leading bytes when an uninitialised growth moves it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorvel/GrowableArray.h"
#include "quorvel/LowMemory.h"

using quorvel::TDynArray;

TEST(GrowableArray, StartsAt1024AndDoublesAtLengthMinusTwo) {
  TDynArray<std::string> array;
  quorvel::ResetArray(array);
  EXPECT_EQ(array.Length(), 1024u);
  int count = 0;
  // These 1022 appends fill indices 0 to 1021. Index 1022 equals 1024 minus two, so the length
  // stays 1024 until an append reaches that index.
  for (int i = 0; i < 1022; ++i) quorvel::AppendGrowing(array, count, std::to_string(i));
  EXPECT_EQ(array.Length(), 1024u);  // 1022 entries fill it up to its last two places
  // This append lands on index 1022, which is Length minus two, so the length doubles to 2048 and
  // the entry is still stored there.
  quorvel::AppendGrowing(array, count, std::string("next"));
  EXPECT_EQ(array.Length(), 2048u);
  EXPECT_EQ(array[0], "0");
  EXPECT_EQ(array[1021], "1021");
  EXPECT_EQ(array[1022], "next");
}

TEST(GrowableArray, EntriesNeverWrittenReadAsDefault) {
  TDynArray<std::string> array;
  quorvel::ResetArray(array);
  // Reading through a const reference exercises the const operator[], beside the non-const reads
  // at 35.
  const TDynArray<std::string>& view = array;
  EXPECT_EQ(view[1023], "");
  array[5] = "five";
  EXPECT_EQ(view[4], "");
  EXPECT_EQ(view[5], "five");
  EXPECT_EQ(view[6], "");
  EXPECT_EQ(array[1023], "");
}

TEST(GrowableArray, ResetKeepsTheFirst1024EntriesAndDropsTheRest) {
  TDynArray<int> array;
  int count = 0;
  // Entry i holds i+1. The length doubles 1024 to 2048 at index 1022, then 2048 to 4096 at index
  // 2046. Since 3000 is below 4094, it stops at 4096.
  for (int i = 0; i < 3000; ++i) quorvel::AppendGrowing(array, count, i + 1);
  EXPECT_EQ(array.Length(), 4096u);
  quorvel::ResetArray(array);
  EXPECT_EQ(array.Length(), 1024u);
  // Index 1023 holds 1024, because every entry stores its index plus one.
  EXPECT_EQ(array[1023], 1024);
  // Growing back to 4096 after the reset shows that entries past 1023 were cleared rather than
  // kept hidden behind the shorter length.
  ASSERT_TRUE(array.SetLength(4096));
  const TDynArray<int>& view = array;
  EXPECT_EQ(view[1024], 0);  // dropped by the reset, not kept behind the length
  EXPECT_EQ(view[2999], 0);
}

TEST(LowMemory, UninitialisedLengthKeepsTheLeadingBytes) {
  quorvel::lowmem::TLowBytes bytes;
  ASSERT_TRUE(bytes.SetLengthUninitialised(100));
  for (std::size_t i = 0; i < 100; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(bytes.SetLengthUninitialised(50000));  // moves to a larger block
  EXPECT_EQ(bytes.Length(), 50000u);
  // After the move, the larger block is still addressable over all 50000 bytes.
  EXPECT_TRUE(quorvel::lowmem::IsAddressable(bytes.ExecAddress(), bytes.Length()));
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i + 1)) << i;
  bytes[49999] = 7;  // the whole length is writable
  EXPECT_EQ(bytes[49999], 7);
}
