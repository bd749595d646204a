#pragma once
// What the toolkit core takes from the tile codec table: creating and deleting it, the option
// block of a kind, and packing pixels with the kind-2 compressor.
#include <cstdint>

class TileCodecTable;
class ToolkitMemoryBlock;

TileCodecTable* ToolkitCreateCodecTable();
void ToolkitDeleteCodecTable(TileCodecTable* table);
// Copies the option block of the compressor of that kind; false when the slot is empty.
bool ToolkitCodecOptionBlock(TileCodecTable* table, int32_t kind, ToolkitMemoryBlock& block);
// Packs width x height 4-byte pixels keeping channels bytes of each (the first ones when
// channelsFirst, else the last); the result stays in the compressor's buffer. False when the
// compressor is missing or the packing fails.
bool ToolkitCodecPack(TileCodecTable* table, uint8_t* pixels, int32_t width, int32_t height,
                      int32_t channels, bool channelsFirst, uint8_t** data, int32_t* length);
