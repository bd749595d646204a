/*
 * Connects picture contents with the image-file service and with the cells of the render grid. A
 * node starts with one picture position, and SetCorners adds those of its three neighbours.
 * Composite first makes the uniform blend and then, if there are per-pixel coverages, reads the
 * cell's 16 pixels and passes each to BlendPixel, which a subclass may replace.
 */
#include "engine/render/PictureNodes.h"

#include <cstring>
#include <new>

#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/PixelKernels.h"
#include "foundation/ChunkStream.h"

void ClosePicture(TImagePicture* p) {
  if (!p) return;
  if (TImageFileService* service = TImageFileService::Global())
    service->ClosePicture(p);
  else
    delete p;
}

TImagePicture* DuplicatePicture(const TImagePicture* p) {
  if (!p) return nullptr;
  TImageFileService* service = TImageFileService::Global();
  return service ? service->OpenPicture(*p) : new (std::nothrow) TImagePicture(*p);
}

bool WritePictureChunk(ChunkStream& s, TImagePicture* picture) {
  TImageFileService* service = TImageFileService::Global();
  if (!picture || !service) return false;
  service->WriteChunk(s, picture);
  return true;
}

bool ReadPictureChunk(ChunkStream& s, TImagePicture*& picture, bool& present) {
  present = false;
  // The tag is only peeked at: seeking back leaves the stream at the chunk's start, for ReadChunk
  // or for a caller whose content has no picture. A true result from ReadBE32 counts as a failed
  // read.
  const uint32_t at = s.Tell();
  uint32_t tag = 0;
  const bool tagRead = !s.ReadBE32(tag);
  s.Seek(at);
  if (!tagRead || tag != ChunkTag("TARN")) return true;
  present = true;
  TImageFileService* service = TImageFileService::Global();
  TImagePicture* p = nullptr;
  if (!service || !service->ReadChunk(s, p, nullptr, nullptr, nullptr) || !p) {
    // Whatever was partly read is closed here; the caller's pointer changes only on success.
    ClosePicture(p);
    return false;
  }
  picture = p;
  return true;
}

uint8_t& PictureRawReads() {
  static uint8_t flag = 0;
  return flag;
}

void PictureCellSource::ReadPixel(int32_t x, int32_t y, uint8_t argb[4]) {
  if (picture) picture->ReadPixel(x, y, argb);
}

bool PictureCellSource::ReadPixels16(const int32_t at[8], uint8_t argb[64]) {
  if (!picture || !picture->Image()) return false;
  // A failed read leaves the toolkit's check pattern (or black), as in refined cells.
  std::memset(argb, 0, 64);
  picture->ReadPixels16(at, argb);
  return true;
}

bool PictureNode::SetCorners(const int32_t r[2], const int32_t b[2], const int32_t br[2]) {
  // The array belongs to the scratch arena, so the node never frees it. Its order, right, below,
  // below-right, is the one Composite relies on.
  auto* c = static_cast<int32_t*>(ScratchArenaAlloc(6 * sizeof(int32_t)));
  if (!c) return false;
  c[0] = r[0], c[1] = r[1], c[2] = b[0], c[3] = b[1], c[4] = br[0], c[5] = br[1];
  corners = c;
  return true;
}

bool PictureNode::CompositeUniform(CellAccumulator& cell) {
  return cell.BlendPicture(4096 - uniform, source, x, y, uniform, depth, corners);
}

void PictureNode::BlendPixel(Pixel4& px, const uint8_t argb[4], int32_t c) const {
  // Samples are scaled by 16 to the 12-bit range: lane 1000 under sample 200 at c = 2048 gives
  // (1000 + 3200) / 2 = 2100. Lane 0 stays as it is.
  for (int k = 1; k < 4; ++k) px.lane[k] = int16_t((px.lane[k] * (4096 - c) + argb[k] * c * 16) >> 12);
}

bool PictureNode::Composite(CellAccumulator& cell) {
  const bool answer = CompositeUniform(cell);
  // The wish to refine the cell counts only here; with per-pixel coverages the answer is false.
  if (!perPixel) return answer;
  if (!corners || !source || !source->picture) return false;
  const int32_t at[8] = {x, y, corners[0], corners[1], corners[2], corners[3], corners[4], corners[5]};
  uint8_t argb[64] = {};
  // A failed read has no samples to blend: the cell keeps what lies beneath, and a cell without
  // pixels gets none.
  if (!source->picture->ReadPixels16(at, argb)) return false;
  Pixel4* px = cell.Pixels();
  if (!px) return false;
  for (int i = 0; i < 16; ++i) BlendPixel(px[i], argb + 4 * i, perPixel[i]);
  return false;
}

void PictureRenderNode::BlendPixel(Pixel4& px, const uint8_t argb[4], int32_t c) const { MaskedPixelBlend(px, argb, c); }

void PictureNode::Interpolate(TArenaNode* right, TArenaNode* below, TArenaNode* belowRight) {
  auto* R = dynamic_cast<PictureNode*>(right);
  auto* B = dynamic_cast<PictureNode*>(below);
  auto* BR = dynamic_cast<PictureNode*>(belowRight);
  // Positions can only be interpolated between picture nodes, so with any other neighbour the node
  // is left unchanged.
  if (!R || !B || !BR) return;
  UniformNode::Interpolate(right, below, belowRight);
  if (!perPixel) return;
  const int32_t r[2] = {R->x, R->y}, b[2] = {B->x, B->y}, br[2] = {BR->x, BR->y};
  // Without corners the 16 pixels cannot be located, so the node falls back to its uniform
  // coverage.
  if (!SetCorners(r, b, br)) perPixel = nullptr;
}
