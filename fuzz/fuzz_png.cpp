/*
 * Feeds each fuzz input to one reader from makePngReader, made once.
 */
#include "fuzz_target.h"
#include "raster/codec/library_codecs.h"

RAMKOR_FUZZ_READER(ramkor::codec::makePngReader)
