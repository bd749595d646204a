#pragma once
// Colour correction tables of a photo: one 256-entry lookup table per channel and a valid flag.
#include <cstdint>

class BinaryStream;

class PickedColorSet {
 public:
  PickedColorSet();  // not valid: the identity, tables not read
  PickedColorSet(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]);
  // valid; each channel's entry i is source[index table[i]].
  PickedColorSet(const uint8_t source[256], const uint8_t redIndex[256],
                 const uint8_t greenIndex[256], const uint8_t blueIndex[256]);
  PickedColorSet(const PickedColorSet& other);
  PickedColorSet& operator=(const PickedColorSet& other);
  virtual ~PickedColorSet() = default;

  // A valid set whose three tables are the identity.
  static PickedColorSet Identity();

  void Assign(const PickedColorSet& other);
  void Set(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]);

  // Stored form: the flag byte; when valid the three tables and 43 reserved zero bytes (812 bytes).
  // Both answer the stream's failure state (true on failure).
  virtual bool Write(BinaryStream& stream) const;
  virtual bool Read(BinaryStream& stream);

  const uint8_t* Table(int channel) const { return tables[channel]; }
  uint8_t* Table(int channel) { return tables[channel]; }

  static constexpr uint32_t kStoredSize = 812;

  uint8_t valid = 0;
  uint8_t tables[3][256];  // red, green, blue
};

// out = outer after inner (inner applies first); an invalid operand passes the other through.
void ComposeColorTables(PickedColorSet& out, const PickedColorSet& outer, const PickedColorSet& inner);
