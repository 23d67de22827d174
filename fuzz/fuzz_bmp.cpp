#include "fuzz_target.h"
#include "raster/codec/own_codecs.h"

RAMKOR_FUZZ_READER(ramkor::codec::makeBmpReader)
