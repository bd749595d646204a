#pragma once
// The value a real reads back as after a chunk stream stored it (six significant digits as text).
float StoredFloat(float value);
