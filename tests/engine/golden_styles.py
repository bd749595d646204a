#!/usr/bin/env python3
"""Independent reference for the style table entries, written from the table of styles.
Prints (style, hard, entry) -> (T, c1, c2, c3) for the spots the style tests check."""
import math


def entry(style, f, rgb, hard):
    b = style - 11 if style >= 11 else style
    off = 4 * f - 12288
    K = off >> 1 if off > 0 else off
    C = 4096 - f
    D = f & 511
    m = 4096 + 2 * f
    o = 12288 - 6 * f
    v = ((-6144 + 3 * f + 32768) % 65536) - 32768

    def tri(x):
        t = (x >> 6) & 511
        return 511 - t if t & 256 else t

    def clamp(x):
        return max(0, min(4095, x))

    if b == 0:
        if off < -4096:
            return (m if off <= -8192 else o, 0, 0, 0)
        return ((0 if off <= 0 else f - 3072),) + tuple(clamp(c * 16 + K) for c in rgb)
    if b == 1:
        if off < -4096:
            return (m if off <= -8192 else o, 0, 0, 0)
        return ((m - 8192) if hard else v,) + tuple(((4096 - (m - 8192)) * clamp(c * 16 + K)) >> 12 for c in rgb)
    if b == 2:
        return (C,) + tuple(tri(f * c) << 4 for c in rgb)
    if b == 3:
        return (C,) + tuple((f * tri(f * c)) >> 8 for c in rgb)
    if b == 4:
        return ((int(f * (math.sin(0.01 * f) + 1.001)) >> 1) + 4096,) + tuple(-((f * (256 - c)) >> 10) for c in rgb)
    if b == 5:
        Y = [int(f * (math.sin(a * f) + 1)) for a in (0.02, 0.027, 0.032)]
        return (4096 - ((Y[0] ** 2 + Y[1] ** 2 + Y[2] ** 2) >> 15),) + tuple((c * y) >> 9 for c, y in zip(rgb, Y))
    if b == 6:
        T = (0 if C < 2048 else 4096) if style == 17 else C
        d = (512 - D if D >= 256 else D) * f
        return (T,) + tuple((c * d) >> 16 for c in rgb)
    if b in (7, 8):
        N = (f & 0xFE00) + ((D * 511) >> 6 if D < 64 else 512)
        if hard:
            return (0,) + tuple(((4096 - N) * c) >> 8 for c in rgb)
        return (4096 - N,) + tuple((N * c) >> 8 for c in rgb)
    if b == 9:
        d = 512 - D if D >= 256 else D
        T = (256 - d) << 4
        if style == 20:
            T = 0 if T < 2048 else 4096
        return (T,) + tuple((f * d * c) >> 16 for c in rgb)
    if b == 10:
        T = (0 if C < 2048 else 4096) if style == 21 else C
        d = 447 - ((447 * D - 199809) >> 6) if D > 447 else D
        return (T,) + tuple((f * d * c) >> 17 for c in rgb)


def table(style, rgb, hard):
    t = [entry(style, f, rgb, hard) for f in range(4096)]
    if hard:
        T2, c2 = t[2048][0], t[2048][1:]
        for i in range(2048):
            t[i] = (4096 - ((i * (4096 - T2)) >> 11),) + tuple((i * c) >> 11 for c in c2)
    return t


if __name__ == "__main__":
    rgb = (200, 100, 50)
    for style, hard in [(0, False), (1, True), (2, False), (4, False), (5, False), (8, True),
                        (10, False), (12, False), (17, False), (21, False), (6, True)]:
        t = table(style, rgb, hard)
        print(style, int(hard), [(f, t[f]) for f in (0, 700, 2047, 2048, 2600, 4095)])
