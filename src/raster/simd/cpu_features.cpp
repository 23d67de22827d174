#include "raster/simd/cpu_features.h"

namespace ramkor::detail {

int processorVectorLevel()
{
#if defined(__x86_64__) || defined(__i386__)
    static const int level = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vbmi"))
            return 2;
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    }();
    return level;
#else
    return 0;
#endif
}

} // namespace ramkor::detail
