// Which vector code of the raster engine this processor runs.
#pragma once

namespace ramkor::detail {

// 0 none, 1 AVX2, 2 AVX-512 with byte permutes (F, BW and VBMI).
int processorVectorLevel();

} // namespace ramkor::detail
