// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/simd/cpu_features.h"

#include <atomic>

namespace ramkor::simd {

namespace {

constexpr std::uint8_t Avx2 = 1;
constexpr std::uint8_t Avx512 = 2;
constexpr std::uint8_t Avx512Vbmi = 4;
constexpr std::uint8_t Everything = Avx2 | Avx512 | Avx512Vbmi;

std::uint8_t bitsOf(CpuFeatures f)
{
    return static_cast<std::uint8_t>((f.avx2 ? Avx2 : 0) | (f.avx512 ? Avx512 : 0) | (f.avx512vbmi ? Avx512Vbmi : 0));
}

// A set without the one it builds on is dropped with it, so that code checking the
// wider set may take the narrower for granted.
CpuFeatures featuresOf(std::uint8_t bits)
{
    CpuFeatures f;
    f.avx2 = (bits & Avx2) != 0;
    f.avx512 = f.avx2 && (bits & Avx512) != 0;
    f.avx512vbmi = f.avx512 && (bits & Avx512Vbmi) != 0;
    return f;
}

std::uint8_t detectedBits()
{
    // A function-local static: initialised once, safely, by whichever thread comes first.
    static const std::uint8_t bits = [] {
        std::uint8_t b = 0;
#if RAMKOR_X86
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            b |= Avx2;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
            b |= Avx512;
        if (__builtin_cpu_supports("avx512vbmi"))
            b |= Avx512Vbmi;
#endif
        return bitsOf(featuresOf(b));
    }();
    return bits;
}

// What a ScopedCpuFeatures allows; everything when none lives.
std::atomic<std::uint8_t> allowedBits{Everything};

} // namespace

CpuFeatures processorFeatures()
{
    return featuresOf(detectedBits());
}

CpuFeatures cpuFeatures()
{
    return featuresOf(detectedBits() & allowedBits.load(std::memory_order_relaxed));
}

ScopedCpuFeatures::ScopedCpuFeatures(CpuFeatures allowed) : m_before(allowedBits.load(std::memory_order_relaxed))
{
    // Within another override only what both allow.
    allowedBits.store(static_cast<std::uint8_t>(m_before & bitsOf(allowed)), std::memory_order_relaxed);
}

ScopedCpuFeatures::~ScopedCpuFeatures()
{
    allowedBits.store(m_before, std::memory_order_relaxed);
}

} // namespace ramkor::simd
