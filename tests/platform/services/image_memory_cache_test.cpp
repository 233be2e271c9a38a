/*
 * Checks the cache's eviction by driving it through its own calls: limits are set, tiny images
 * inserted, then lookups and totals show what survived. An entry count and a byte total bound the
 * cache side by side, so each limit test makes the other bound too generous to matter. Order of
 * use decides who leaves, and a successful lookup counts as use.
 */
#include "platform/image_memory_cache.h"

#include <gtest/gtest.h>

using vorelune::ImageMemoryCache;

namespace {
// The argument is a width in pixels, so the cost is four times it: imageOfBytes(10) weighs 40
// bytes. The pixels stay uninitialised, as just the size counts here.
QImage imageOfBytes(int width) {
    // ARGB32: four bytes a pixel, one row.
    return QImage(width, 1, QImage::Format_ARGB32);
}
}  // namespace

TEST(ImageMemoryCacheTest, EvictsLeastRecentlyUsedPastTheCountLimit) {
    ImageMemoryCache cache;
    cache.setLimits(2, 1 << 20);
    cache.insert(QStringLiteral("a"), imageOfBytes(1));
    cache.insert(QStringLiteral("b"), imageOfBytes(1));
    ASSERT_TRUE(cache.find(QStringLiteral("a")));  // a is now the most recent
    cache.insert(QStringLiteral("c"), imageOfBytes(1));
    EXPECT_TRUE(cache.find(QStringLiteral("a")));
    EXPECT_FALSE(cache.find(QStringLiteral("b")));
    EXPECT_TRUE(cache.find(QStringLiteral("c")));
    EXPECT_EQ(cache.size(), 2);
}

TEST(ImageMemoryCacheTest, KeepsBytesWithinTheByteLimit) {
    ImageMemoryCache cache;
    cache.setLimits(800, 100);
    cache.insert(QStringLiteral("a"), imageOfBytes(10));  // 40 bytes
    cache.insert(QStringLiteral("b"), imageOfBytes(10));
    cache.insert(QStringLiteral("c"), imageOfBytes(10));  // 120 > 100: a goes
    EXPECT_EQ(cache.bytes(), 80);
    EXPECT_FALSE(cache.find(QStringLiteral("a")));
    cache.insert(QStringLiteral("huge"), imageOfBytes(100));  // larger than the limit
    EXPECT_FALSE(cache.find(QStringLiteral("huge")));
    EXPECT_EQ(cache.bytes(), 80);
    // b shrinks from 40 to 20 bytes beside c's 40, giving 60; adding without subtracting the old
    // image would give 100.
    cache.insert(QStringLiteral("b"), imageOfBytes(5));  // replacing updates the total
    EXPECT_EQ(cache.bytes(), 60);
}

TEST(ImageMemoryCacheTest, LoweringTheLimitsEvictsAtOnce) {
    ImageMemoryCache cache;
    for (int i = 0; i < 10; ++i) {
        cache.insert(QString::number(i), imageOfBytes(1));
    }
    cache.setLimits(3, 1 << 20);
    EXPECT_EQ(cache.size(), 3);
    // Keys 0 to 9 went in by age, so 7, 8 and 9 remain and 6 is the last one dropped.
    EXPECT_TRUE(cache.find(QStringLiteral("9")));
    EXPECT_FALSE(cache.find(QStringLiteral("6")));
}
