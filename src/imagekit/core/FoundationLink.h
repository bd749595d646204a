#pragma once
// What the toolkit takes from the foundation services: memory pool figures and file names.
#include <cstddef>
#include <cstdint>

class FicNom;
class TarnFileName;

// Memory pool figures in bytes (0 when there is no pool).
int64_t ToolkitPoolLargestFree();
int64_t ToolkitPoolSize();
int64_t ToolkitPoolFreeBytes();
bool ToolkitPoolHasFreeBlock(int64_t bytes);  // a free block of at least `bytes`
// A zero-filled block from the memory pool (or null), and its release.
void* ToolkitPoolBlock(size_t bytes);
void* ToolkitPoolBlockUnfilled(size_t bytes);  // content undefined: for buffers written whole at once
void ToolkitPoolRelease(void* block);

// Heap copy of a file reference (its name and type, kept as the toolkit keeps file names), and
// its release (null is ignored).
TarnFileName* ToolkitCopyFileName(const FicNom& name);
void ToolkitDeleteFileName(FicNom* name);

// Copies a file reference into dst (an empty reference when src is null).
void ToolkitAssignFileName(FicNom& dst, const FicNom* src);
// True when the name is null or empty, else when its volume has at least kilobytes free.
bool ToolkitHasFreeSpace(const FicNom* name, int64_t kilobytes);
