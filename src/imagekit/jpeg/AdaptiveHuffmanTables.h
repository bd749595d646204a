#pragma once
// Huffman tables that follow the symbols of the tiles a level codes: the tiles' symbols are
// counted as they are coded; every so many tiles the tables of least code length for the counts
// since the tables in use were taken are proposed, and taken (for the tiles after) when they would
// save enough over the tables in use to pay for storing them.
#include <cstdint>
#include <memory>

#include "imagekit/jpeg/JpegEncoder.h"

class AdaptiveHuffmanTables {
 public:
  // tilesPerWindow: tiles counted between two proposals (the first comes after fewer).
  explicit AdaptiveHuffmanTables(int32_t tilesPerWindow);

  // The tables the next tile is coded with: DC 0, AC 0, DC 1, AC 1.
  const JpegHuffmanDesc* Tables() const { return tables_; }
  // Names these tables among every set this process makes; 0 for the default tables.
  uint64_t Identity() const { return identity_; }
  // Where the encoder adds the symbols of the tile it codes (JpegEncoderCountSymbols).
  uint32_t* Counts() { return counts_.get(); }

  // After each tile coded with Tables(): true when new tables are proposed (Adopt takes them and
  // starts counting afresh, Decline keeps the ones in use and the counts).
  bool TileCoded();
  void Adopt();
  void Decline();

  // Bytes a stored set of tables is reckoned to cost.
  static constexpr uint64_t kStoredTablesBytes = 640;

 private:
  int32_t window_;
  int32_t tiles_ = 0;
  int32_t windowsDone_ = 0;
  std::unique_ptr<uint32_t[]> counts_;  // 8 x 256, as JpegEncoder::symbolCounts
  JpegHuffmanDesc tables_[4];
  JpegHuffmanDesc proposal_[4];
  uint64_t identity_ = 0;
};
