#include "imagekit/jpeg/AdaptiveHuffmanTables.h"

#include <atomic>
#include <cstring>

namespace {

constexpr int32_t kFirstWindow = 8;  // tiles before the first proposal
// Table i (DC 0, AC 0, DC 1, AC 1): its counts in the encoder's layout (id * 2 + class).
constexpr int kSlot[4] = {0, 1, 2, 3};

std::atomic<uint64_t> gIdentities{0};

}  // namespace

AdaptiveHuffmanTables::AdaptiveHuffmanTables(int32_t tilesPerWindow)
    : window_(tilesPerWindow < kFirstWindow ? kFirstWindow : tilesPerWindow),
      counts_(new uint32_t[8 * 256]()) {
  JpegDefaultHuffmanTables(tables_);
}

bool AdaptiveHuffmanTables::TileCoded() {
  ++tiles_;
  if (tiles_ < (windowsDone_ == 0 ? kFirstWindow : window_)) return false;
  uint64_t now = 0, then = 0;
  for (int t = 0; t < 4; ++t) {
    const uint32_t* c = counts_.get() + kSlot[t] * 256;
    JpegOptimalHuffmanTable(c, uint8_t(t & 1), uint8_t(t >> 1), &proposal_[t]);
    now += JpegHuffmanCodeBits(tables_[t], c);
    then += JpegHuffmanCodeBits(proposal_[t], c);
  }
  // Worth it when the tiles counted alone would save twice what storing the tables costs, and at
  // least 1.5 % of their code bits (the tiles after them are reckoned to be like them).
  const uint64_t saved = now > then ? now - then : 0;
  tiles_ = 0;
  ++windowsDone_;
  return saved >= 2 * 8 * kStoredTablesBytes && saved * 200 >= now * 3;
}

void AdaptiveHuffmanTables::Adopt() {
  std::memcpy(tables_, proposal_, sizeof tables_);
  identity_ = ++gIdentities;
  std::memset(counts_.get(), 0, sizeof(uint32_t) * 8 * 256);
}

// The counts go on: the next proposal is made from these tiles and the next window's.
void AdaptiveHuffmanTables::Decline() {}
