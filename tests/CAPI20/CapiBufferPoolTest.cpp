/*
 * Checks the pool of receive buffers without a connection: its size, the order in which buffers
 * leave and return, refused returns, and the freeing of a whole connection. A buffer goes out with
 * take, may be tied to an NCCI and the box's data handle by holdData, and comes back with
 * giveBack, which yields that handle. Buffers are named by index, and -1 means none is free.
 */
#include "CAPI20/CapiBufferPool.h"

#include <gtest/gtest.h>

TEST(CapiBufferPool, SizeFollowsTheRegistration)
{
    struct Case
    {
        unsigned connections, blocks, length;
        int buffers;
        qsizetype size;
    };
    // The count is connections x (blocks + 1) + 2: 2 x 8 + 2 = 18, and 2 with no connections. The
    // size is the block length plus 128 bytes, but at least 2048: 1920 + 128 just reaches 2048,
    // and 1921 gives 2049.
    for (const Case &c : {Case {2, 7, 2048, 18, 2176}, Case {2, 7, 128, 18, 2048}, Case {1, 7, 1024, 10, 2048},
                          Case {0, 0, 2048, 2, 2176}, Case {1, 7, 1920, 10, 2048}, Case {1, 7, 1921, 10, 2049}}) {
        const std::optional<CapiBufferPool> pool = CapiBufferPool::create(c.connections, c.blocks, c.length);
        ASSERT_TRUE(pool.has_value());
        EXPECT_EQ(pool->bufferCount(), c.buffers) << c.connections << "x" << c.blocks << "x" << c.length;
        EXPECT_EQ(pool->bufferSize(), c.size) << c.connections << "x" << c.blocks << "x" << c.length;
    }
    // By the same formulas this would take over four thousand million buffers of 65,663 bytes
    // each.
    EXPECT_FALSE(CapiBufferPool::create(0xffff, 0xffff, 0xffff).has_value()) << "more memory than an application may ask for";
}

TEST(CapiBufferPool, BuffersComeFromTheHeadAndGoBackToTheTail)
{
    CapiBufferPool pool = *CapiBufferPool::create(0, 1, 128);  // 2 buffers
    EXPECT_EQ(pool.take(), 0);
    EXPECT_EQ(pool.take(), 1);
    EXPECT_EQ(pool.take(), -1);
    EXPECT_EQ(pool.handedOut(), 2);
    pool.holdData(1, 0x10101, 77);
    EXPECT_EQ(pool.giveBack(1), std::optional<quint16>(77)) << "returning a data buffer yields the box's handle";
    // A buffer without data yields handle 0, not an empty result, which is kept for refused
    // returns.
    EXPECT_EQ(pool.giveBack(0), std::optional<quint16>(0));
    EXPECT_EQ(pool.take(), 1) << "returned buffers line up at the tail";
    EXPECT_EQ(pool.take(), 0);
}

TEST(CapiBufferPool, BreachesOfTheContractAreReportedNotFatal)
{
    CapiBufferPool pool = *CapiBufferPool::create(1, 1, 128);
    EXPECT_FALSE(pool.giveBack(-1).has_value());
    // The pool has 1 x 2 + 2 = 4 buffers, so bufferCount() is the first index past the end.
    EXPECT_FALSE(pool.giveBack(pool.bufferCount()).has_value());
    EXPECT_FALSE(pool.giveBack(0).has_value()) << "not in use";
    const int index = pool.take();
    EXPECT_FALSE(pool.heldNcci(index).has_value()) << "in use but holding no data";
    pool.holdData(index, 0x10101, 5);
    // Asking for the NCCI does not release the buffer, which the successful return below still
    // needs.
    EXPECT_EQ(pool.heldNcci(index), std::optional<quint32>(0x10101));
    EXPECT_TRUE(pool.giveBack(index).has_value());
    EXPECT_FALSE(pool.giveBack(index).has_value()) << "a second return is refused";
}

TEST(CapiBufferPool, DisconnectsReturnTheBuffersOfTheirConnectionOnly)
{
    CapiBufferPool pool = *CapiBufferPool::create(2, 2, 128);
    const int a1 = pool.take(), a2 = pool.take(), b = pool.take(), plain = pool.take();
    pool.holdData(a1, 0x10101, 1);
    pool.holdData(a2, 0x20101, 2);  // second NCCI of PLCI 0x101
    pool.holdData(b, 0x10201, 3);
    EXPECT_TRUE(pool.holdsDataHandle(0x10101, 1));
    // A data handle counts only together with its NCCI: handle 1 is held, but for the other
    // connection.
    EXPECT_FALSE(pool.holdsDataHandle(0x10201, 1));

    // An NCCI carries its PLCI in the low 16 bits: 0x10101 and 0x20101 both give 0x101, while
    // 0x10201 gives 0x201 and stays.
    pool.giveBackForPlci(0x101);
    EXPECT_FALSE(pool.heldNcci(a1).has_value());
    EXPECT_FALSE(pool.heldNcci(a2).has_value());
    EXPECT_EQ(pool.heldNcci(b), std::optional<quint32>(0x10201));
    EXPECT_EQ(pool.handedOut(), 2) << "the buffer of the other PLCI and the one without data stay out";

    pool.giveBackForNcci(0x10201);
    EXPECT_FALSE(pool.heldNcci(b).has_value());
    // With no NCCI recorded, this buffer cannot be reached through a connection and has to be
    // returned by its index.
    EXPECT_TRUE(pool.giveBack(plain).has_value());
    EXPECT_EQ(pool.handedOut(), 0);
}
