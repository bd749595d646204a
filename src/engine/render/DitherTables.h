#pragma once
// Twelve-bit to eight-bit output: the program-wide clamp, noise and dither tables, their
// pseudo-random generator and the dithered row conversion.
//
// A 12-bit pixel is four signed 16-bit channels (channel 0 unused, then red, green, blue, 4095 =
// full intensity); an 8-bit pixel is four bytes in the same order.
#include <cstdint>

// Three independent streams (row, offset, noise) of one multiplicative generator.
class DitherRandom {
 public:
  enum Stream { kRow = 0, kOffset = 1, kNoise = 2 };
  static constexpr double kSeed = 11.21348759609;

  // Advances the stream and answers its value: row 0..31, offset 0..499, noise -2048..2047.
  static int32_t Next(Stream s);
  static void Reset();  // every stream back to the seed

 private:
  static double state_[3];
};

// The start-up object: its constructor fills ClampTo8 and MeshNoise once; the tables stay until
// the program ends. The application's start-up makes one before any renderer runs.
class DitherTables {
 public:
  DitherTables();

  static bool Made();
  // Forgets every table, the conversion state and the generator (tests).
  static void ResetForTests();
};

// Start-up slot: makes the tables when they do not exist yet (the shell calls it once).
void MakeDitherTables();

// ClampTo8 addressed through its middle: any signed 16-bit value indexes it. Below 0 gives 0,
// 4096 and above 255, in between an error-diffused value / 16. Made on first use when start-up
// has not made it.
const uint8_t* ClampTo8();
inline uint8_t ClampTo8(int16_t v) { return ClampTo8()[v]; }

// 16384 draws of the noise stream, -2048..2047 (the mesh renderer's grain).
const int16_t* MeshNoise();

// Writes channels 1-3 of count 8-bit pixels from 12-bit pixels through the dither rows; channel 0
// of the destination is left as it was.
void ConvertTo8Bits(const int16_t* source, uint8_t* destination, int32_t count);

// Position of the next conversion in the row sequence (tests).
int32_t DitherSequencePosition();
