/*
 * Maps input levels to output levels per channel through a black point, a white point and a gamma,
 * and writes the result as 256-entry tables. The set works on the red, green and blue channels
 * together and puts the master back to identity when points or targets are set. Points and targets
 * have to be set before gammas are estimated, because the estimate reads them and the input
 * setters used here reset gamma to 1.
 */
#include "engine/masks/Levels.h"

#include <cmath>

#include "engine/images/PickedColorSet.h"

void LevelsChannel::Reset() {
  inputBlack = 0;
  inputWhite = 255;
  gamma = 1.0f;
  outputBlack = 0;
  outputWhite = 255;
  target = 127;
}

// Black stops at 253, and a black that reaches the white point pushes white back to 255: black 200
// against white 180 leaves 200 and 255.
void LevelsChannel::SetInputBlack(int v, bool resetGamma) {
  if (v > 252) v = 253;
  inputBlack = uint8_t(v);
  if (inputBlack >= inputWhite) inputWhite = 255;
  if (resetGamma) gamma = 1.0f;
}

void LevelsChannel::SetInputWhite(int v, bool resetGamma) {
  if (v <= 2) v = 2;
  inputWhite = uint8_t(v);
  if (inputBlack >= inputWhite) inputBlack = 0;
  if (resetGamma) gamma = 1.0f;
}

// Solves the curve of BuildTable for gamma: ln((w-b)/(s-b)) / ln((ow-ob)/(t-ob)), held to 0.1..10.
// With the default points and target 127, sample 64 gives ln 3.98 / ln 2.01, about 1.98. Where a
// ratio is undefined or not positive, gamma stays 1.
void LevelsChannel::EstimateGamma(int sample) {
  const double b = inputBlack, w = inputWhite, ob = outputBlack, ow = outputWhite, t = target;
  const double s = sample;
  gamma = 1.0f;
  if (t == ob || s == b || ow == ob || w == b || s == w) return;
  const double p1 = (w - b) / (s - b), p2 = (ow - ob) / (t - ob);
  if (p1 <= 0 || p2 <= 0) return;
  const double l1 = std::log(p1), l2 = std::log(p2);
  double g;
  if (l2 == 0)
    g = l1 > 0 ? 10.0 : 0.1;  // the quotient runs to its limit
  else
    g = l1 / l2;
  if (g > 10.0) g = 10.0;
  if (g < 0.1) g = 0.1;
  gamma = float(g);
}

void LevelsChannel::BuildTable(uint8_t out[256]) const {
  const double b = inputBlack, w = inputWhite, ob = outputBlack, ow = outputWhite;
  const double e = 1.0 / double(gamma);
  // A gamma within about 0.1 % of 1 takes the straight line and avoids the power form.
  const bool linear = std::fabs(e - 1.0) <= 0.001 * std::fabs(e) && std::fabs(e) > 0.00001;
  for (int i = 0; i < 256; ++i) {
    double v;
    if (linear)
      v = (ow - ob) * (i - b) / (w - b);
    else if (i < b)
      v = 0;  // below the black point the power form has no real value: the output black
    else
      v = (ow - ob) * std::pow(i - b, e) * std::pow(w - b, -e);
    double r = std::round(v);  // halves away from zero
    int32_t n;
    // Written as a negated test so that NaN lands here too: 0/0, when white equals black, becomes
    // 0 and so the output black. Infinities are cut before the integer cast, which could not hold
    // them.
    if (!(r < 32767.0))
      n = r != r ? 0 : 32767;
    else if (r < -32768.0)
      n = -32768;
    else
      n = int32_t(r);
    n += outputBlack;
    out[i] = uint8_t(n < 0 ? 0 : (n > 255 ? 255 : n));
  }
}

void LevelsSet::Reset() {
  for (auto& c : channels) c.Reset();
}

void LevelsSet::SetTargets(const int16_t black[3], const int16_t grey[3], const int16_t white[3]) {
  for (int c = 0; c < 3; ++c) {
    LevelsChannel& ch = channels[kRed + c];
    ch.SetOutputBlack(uint8_t(black[c] & 0xFF));
    ch.SetTarget(uint8_t(grey[c] & 0xFF));
    ch.SetOutputWhite(uint8_t(white[c] & 0xFF));
  }
  channels[kMaster].Reset();
}

void LevelsSet::SetInputBlacks(const int16_t colour[3]) {
  for (int c = 0; c < 3; ++c) channels[kRed + c].SetInputBlack(colour[c] & 0xFF, true);
  channels[kMaster].Reset();
}

void LevelsSet::SetInputWhites(const int16_t colour[3]) {
  for (int c = 0; c < 3; ++c) channels[kRed + c].SetInputWhite(colour[c] & 0xFF, true);
  channels[kMaster].Reset();
}

void LevelsSet::EstimateGammas(const int16_t colour[3]) {
  for (int c = 0; c < 3; ++c) channels[kRed + c].EstimateGamma(colour[c] & 0xFF);
}

void LevelsSet::BuildTables(uint8_t master[256], uint8_t red[256], uint8_t green[256],
                            uint8_t blue[256], uint8_t* fifth) const {
  channels[kMaster].BuildTable(master);
  channels[kRed].BuildTable(red);
  channels[kGreen].BuildTable(green);
  channels[kBlue].BuildTable(blue);
  if (fifth) channels[kFifth].BuildTable(fifth);
}

void LevelsSet::BuildColorTables(PickedColorSet& out) const {
  uint8_t master[256], red[256], green[256], blue[256];
  BuildTables(master, red, green, blue, nullptr);
  out = PickedColorSet(master, red, green, blue);
}
