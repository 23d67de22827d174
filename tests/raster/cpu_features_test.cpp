// SPDX-License-Identifier: GPL-3.0-or-later
// The one switch of the engine's vector code: what it reports, how an override narrows
// it and gives it back, and that each set it reports comes with the sets it builds on.
#include "raster/simd/cpu_features.h"

#include <gtest/gtest.h>

#include <thread>

namespace ramkor {
namespace {

using simd::CpuFeatures;

bool within(CpuFeatures inner, CpuFeatures outer)
{
    return (!inner.avx2 || outer.avx2) && (!inner.avx512 || outer.avx512) && (!inner.avx512vbmi || outer.avx512vbmi);
}

bool builtOnItsBase(CpuFeatures f)
{
    return (!f.avx512 || f.avx2) && (!f.avx512vbmi || f.avx512);
}

TEST(CpuFeatures, ProcessorSetsComeWithTheirBase)
{
    EXPECT_TRUE(builtOnItsBase(simd::processorFeatures()));
    EXPECT_EQ(simd::cpuFeatures(), simd::processorFeatures());
}

TEST(CpuFeatures, OverrideNarrowsToWhatBothAllowAndGivesItBack)
{
    const CpuFeatures has = simd::processorFeatures();
    // Every combination of the three flags, also those that lack the set a wider one
    // builds on: the wider one must go with it.
    for (int bits = 0; bits < 8; ++bits) {
        const CpuFeatures allowed{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        SCOPED_TRACE(bits);
        {
            const simd::ScopedCpuFeatures scope(allowed);
            const CpuFeatures now = simd::cpuFeatures();
            EXPECT_TRUE(within(now, allowed));
            EXPECT_TRUE(within(now, has));
            EXPECT_TRUE(builtOnItsBase(now));
            // A set allowed together with its base stays when the processor has it.
            EXPECT_EQ(now.avx2, allowed.avx2 && has.avx2);
            if (allowed.avx2) {
                EXPECT_EQ(now.avx512, allowed.avx512 && has.avx512);
            }
            EXPECT_EQ(simd::processorFeatures(), has) << "the processor's own answer never changes";
        }
        EXPECT_EQ(simd::cpuFeatures(), has);
    }
}

TEST(CpuFeatures, InnerOverrideNeverWidensAnOuterOne)
{
    const CpuFeatures has = simd::processorFeatures();
    const CpuFeatures avx2Only{true, false, false};
    const CpuFeatures everything{true, true, true};
    {
        const simd::ScopedCpuFeatures outer(avx2Only);
        const CpuFeatures outerNow = simd::cpuFeatures();
        {
            const simd::ScopedCpuFeatures inner(everything);
            EXPECT_EQ(simd::cpuFeatures(), outerNow);
            {
                const simd::ScopedCpuFeatures none(CpuFeatures{});
                EXPECT_EQ(simd::cpuFeatures(), CpuFeatures{});
            }
            EXPECT_EQ(simd::cpuFeatures(), outerNow);
        }
        EXPECT_EQ(simd::cpuFeatures(), outerNow);
        EXPECT_FALSE(outerNow.avx512);
    }
    EXPECT_EQ(simd::cpuFeatures(), has);
}

// The display copy is made on a worker thread: it sees what the main thread sees.
TEST(CpuFeatures, AnotherThreadSeesTheSameAnswer)
{
    CpuFeatures seen;
    std::thread worker([&] { seen = simd::cpuFeatures(); });
    worker.join();
    EXPECT_EQ(seen, simd::cpuFeatures());
}

} // namespace
} // namespace ramkor
