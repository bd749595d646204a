#!/usr/bin/env python3
"""Independent reference for the mask-cell pyramid: builds a cell from bordered level-L samples
and samples it, following the written rules step by step (plain integer arithmetic, C-style
truncating division). Prints the values the mask tests compare against."""

START = [0, 1, 5, 14, 39, 120, 409, 1498, 5723, 22364]


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def build(L, bordered):
    n = (1 << (L - 1)) + 1
    bw = n + 2
    B = lambda i, j: bordered[(j + 1) * bw + (i + 1)]
    levels = {}
    levels[L] = [[(B(i, j - 1) + B(i, j + 1) + 4 * B(i, j) + B(i - 1, j) + B(i + 1, j)) >> 3
                  for i in range(n)] for j in range(n)]
    side = 2 * n - 1
    fine = [[0] * side for _ in range(side)]
    for j in range(n):
        for i in range(n):
            P, N, S, W, E = B(i, j), B(i, j - 1), B(i, j + 1), B(i - 1, j), B(i + 1, j)
            NW, NE, SW, SE = B(i - 1, j - 1), B(i + 1, j - 1), B(i - 1, j + 1), B(i + 1, j + 1)
            fine[2 * j][2 * i] = tdiv(20 * P + 6 * (N + S + W + E) + (NW + NE + SW + SE), 48)
            if i + 1 < n:
                fine[2 * j][2 * i + 1] = tdiv(4 * P + 4 * E + N + NE + S + SE, 12)
            if j + 1 < n:
                fine[2 * j + 1][2 * i] = tdiv(4 * P + 4 * S + W + SW + E + SE, 12)
            if i + 1 < n and j + 1 < n:
                fine[2 * j + 1][2 * i + 1] = (P + E + S + SE) >> 2
    levels[L + 1] = fine
    for k in range(L - 1, 0, -1):
        m = (1 << (k - 1)) + 1
        f = levels[k + 1]
        c = [[0] * m for _ in range(m)]
        for j in range(m):
            for i in range(m):
                fi, fj = 2 * i, 2 * j
                ex, ey = i in (0, m - 1), j in (0, m - 1)
                if ex and ey:
                    v = f[fj][fi]
                elif ey:
                    v = (f[fj][fi - 1] + f[fj][fi + 1]) >> 1
                elif ex:
                    v = (f[fj - 1][fi] + f[fj + 1][fi]) >> 1
                else:
                    v = (f[fj][fi - 1] + f[fj][fi + 1] + f[fj - 1][fi] + f[fj + 1][fi]) >> 2
                c[j][i] = v
        levels[k] = c
    l1 = levels[1]
    levels[0] = (l1[0][0] + l1[0][1] + l1[1][0] + l1[1][1]) >> 2
    return levels


def sample(levels, finest, fx, fy, c):
    if c == 0:
        c = 1
    c = min(c, finest)
    s = 4096 >> (c - 1)
    lat = levels[c]
    i, j, u, v = fx // s, fy // s, fx % s, fy % s
    side = len(lat)
    i1, j1 = min(i + 1, side - 1), min(j + 1, side - 1)
    wshift = {1: 10, 2: 8, 3: 6, 4: 4, 5: 2, 6: 0, 7: 0, 8: 0}[c]
    sshift = {7: 12, 8: 10}.get(c, 14)
    w00 = ((s - u) * (s - v)) >> wshift
    w10 = (u * (s - v)) >> wshift
    w01 = ((s - u) * v) >> wshift
    w11 = (u * v) >> wshift
    return (w00 * lat[j][i] + w10 * lat[j][i1] + w01 * lat[j1][i] + w11 * lat[j1][i1]) >> sshift


if __name__ == "__main__":
    # Level 2 input: a 3 x 3 interior with a one-sample border (5 x 5).
    bordered = [0, 0, 0, 0, 0,
                0, 0, 1024, 4096, 4096,
                0, 0, 2048, 4096, 4096,
                0, 0, 2048, 4096, 4096,
                0, 0, 2048, 4096, 4096]
    lv = build(2, bordered)
    flat = [lv[0]] + [v for r in lv[1] for v in r] + [v for r in lv[2] for v in r] + \
        [v for r in lv[3] for v in r]
    print("samples", flat)
    for (fx, fy, c) in [(0, 0, 1), (2048, 2048, 1), (1000, 3000, 2), (1000, 3000, 3),
                        (4095, 4095, 3), (3000, 100, 0), (3000, 100, 9)]:
        print("sample", fx, fy, c, sample(lv, 3, fx, fy, c))
