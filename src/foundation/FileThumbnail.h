#pragma once
// Thumbnail lists of referenced files: "TARt" "0001" chunks, each a "NEWF" record, width, height
// and the pixels, preceded by 1 and ended by 0 (16-bit numbers).
#include <cstdint>

#include "foundation/FicNom.h"

class ChunkStream;

// What a picture offers for a thumbnail (the engine's image pictures provide it).
class ThumbnailPicture {
 public:
  virtual ~ThumbnailPicture() = default;
  virtual void GetSize(int32_t& width, int32_t& height) = 0;
  // Draws the picture scaled into width x height pixels of 4 bytes.
  virtual void DrawThumbnail(uint32_t* pixels, int16_t height, int16_t height2, int16_t width) = 0;
  virtual void GetFileName(FicNom& out) = 0;
};

class FileThumbnail {
 public:
  static constexpr int16_t kSide = 80;

  // Reads an entry body; without loadPixels the pixel bytes are left for the chunk skip.
  FileThumbnail(ChunkStream& stream, bool loadPixels);
  // An entry for a picture, fitted within 80 x 80.
  explicit FileThumbnail(ThumbnailPicture& picture);
  FileThumbnail(const FileThumbnail&) = delete;
  FileThumbnail& operator=(const FileThumbnail&) = delete;
  ~FileThumbnail();

  bool Write(ChunkStream& stream) const;  // the failure flag

  const FicNom& File() const { return mFile; }
  int16_t Width() const { return mWidth; }
  int16_t Height() const { return mHeight; }
  const uint32_t* Pixels() const { return mPixels; }
  FileThumbnail* Next() const { return mNext; }

  // The thumbnail size for a picture of w x h.
  static void FitSize(int32_t w, int32_t h, int16_t& width, int16_t& height);

 private:
  friend class FileThumbnailList;
  FicNom mFile;
  int16_t mWidth = 0;
  int16_t mHeight = 0;
  uint32_t* mPixels = nullptr;
  FileThumbnail* mNext = nullptr;
};

class FileThumbnailList {
 public:
  FileThumbnailList() = default;
  FileThumbnailList(const FileThumbnailList&) = delete;
  FileThumbnailList& operator=(const FileThumbnailList&) = delete;
  ~FileThumbnailList() { Clear(); }

  // Reads a list; entries are put at the front (reverse of the file's order).
  void Read(ChunkStream& stream, bool loadPixels);
  bool Write(ChunkStream& stream) const;  // the result of the final write
  uint32_t Count() const;
  FileThumbnail* At(uint32_t index) const;
  // The first entry whose name equals the reference's name.
  const FileThumbnail* Find(const NFSName& file) const;
  // Makes sure the picture's file has an entry with pixels.
  void Ensure(ThumbnailPicture& picture);
  void Remove(FileThumbnail* entry);
  void Clear();
  FileThumbnail* First() const { return mFirst; }

 private:
  FileThumbnail* mFirst = nullptr;
};
