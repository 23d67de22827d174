/*
 * Feeds each fuzz input to one reader from makeTiffReader, made once.
 */
#include "fuzz_target.h"
#include "raster/codec/modern_codecs.h"

RAMKOR_FUZZ_READER(ramkor::codec::makeTiffReader)
