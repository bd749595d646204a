#pragma once
// Memory hooks of the JPEG codec: every codec block goes through them.
#include <cstddef>

using CodecAllocHook = void* (*)(std::size_t size);
using CodecReleaseHook = int (*)(void* block);

void* CodecAlloc(std::size_t size);
void* CodecCalloc(std::size_t count, std::size_t size);
int CodecFree(void* block);

// Installs both hooks when both are given and returns the allocation hook; with either null,
// clears both (back to the run-time heap) and returns null.
CodecAllocHook SetCodecAllocator(CodecAllocHook alloc, CodecReleaseHook release);

// Name under which the memory pool registers its entries; same behaviour.
CodecAllocHook JpegCodecSetAllocator(CodecAllocHook alloc, CodecReleaseHook release);
