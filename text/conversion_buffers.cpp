/*
 * Defines the conversion's one buffer set in static storage, zeroed before use, not on stack or
 * heap.
 */
#include "text/conversion_buffers.h"

ConversionBuffers conversionBuffers;
