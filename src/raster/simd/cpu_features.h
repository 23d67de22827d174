// SPDX-License-Identifier: GPL-3.0-or-later
// Which vector code of the raster engine this processor runs. The processor is asked
// once; the answer is read-only afterwards and may be read from any thread (the display
// copy is made on a worker thread). Tests narrow it for a while to run every form of a
// routine on one machine.
#pragma once

#include <cstdint>

// The x86 vector forms are compiled in (each behind a target attribute, chosen while
// running), with GCC or Clang on x86.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define RAMKOR_X86 1
#else
#define RAMKOR_X86 0
#endif

namespace ramkor::simd {

// Each flag means that one instruction set may be used. A set implies the ones above it:
// AVX-512 (F and BW) is used only with AVX2, VBMI's byte permutes only with AVX-512.
struct CpuFeatures {
    bool avx2 = false;
    bool avx512 = false;
    bool avx512vbmi = false;

    friend bool operator==(const CpuFeatures&, const CpuFeatures&) = default;
};

// What the processor has, asked once.
CpuFeatures processorFeatures();

// What the vector code may use now: processorFeatures(), narrowed while a
// ScopedCpuFeatures lives.
CpuFeatures cpuFeatures();

// Allows only `allowed` (never more than the processor has, nor than an enclosing
// override allows) until it goes; the previous state comes back then. For tests that check each vector form against the
// plain code: set it while no other thread runs engine code.
class ScopedCpuFeatures {
  public:
    explicit ScopedCpuFeatures(CpuFeatures allowed);
    ~ScopedCpuFeatures();
    ScopedCpuFeatures(const ScopedCpuFeatures&) = delete;
    ScopedCpuFeatures& operator=(const ScopedCpuFeatures&) = delete;

  private:
    std::uint8_t m_before;
};

} // namespace ramkor::simd
