// SPDX-License-Identifier: GPL-3.0-or-later
// The three sets of vector code the engine's fast routines are written for, so that a
// test can run each of them on one machine through the one override.
#pragma once

#include "raster/simd/cpu_features.h"

namespace ramkor::test {

// 0 the plain code, 1 up to AVX2, 2 everything the processor has. A form the processor
// lacks is not used whatever the number.
inline simd::CpuFeatures vectorFormsUpTo(int forms)
{
    simd::CpuFeatures allowed;
    allowed.avx2 = forms >= 1;
    allowed.avx512 = forms >= 2;
    allowed.avx512vbmi = forms >= 2;
    return allowed;
}

// True when the processor has every form that vectorFormsUpTo(forms) allows.
inline bool processorHasForms(int forms)
{
    const simd::CpuFeatures has = simd::processorFeatures();
    return forms <= 0 || (forms == 1 && has.avx2) || (forms >= 2 && has.avx512 && has.avx512vbmi);
}

} // namespace ramkor::test
