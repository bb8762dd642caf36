#!/usr/bin/env python3
"""Writes the rooms' backdrops (game/assets/sprites/backdrop_*.txt) and the water's shimmer band
over palette.txt: the round's sky, far shore, water by depth, the angler's bank and the lake
bed, laid out on the round room's water and solid areas. Run by hand after changing one."""
import math, os, random
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'sprites')
W, H = 160, 128
SURFACE, SHORE_X, BED_Y = 32, 108, 124  # the room's water and solid areas

def write(name, frames):
    with open(os.path.join(OUT, name + '.txt'), 'w') as f:
        f.write('\n\n'.join('\n'.join(''.join(r) for r in fr) for fr in frames) + '\n')

def dither(y, x, top, bottom, a, b):
    # a above, b below, a 2x2 ordered blend across the band [top, bottom)
    if y < top: return a
    if y >= bottom: return b
    t = (y - top) / (bottom - top)
    order = [[0.2, 0.6], [0.8, 0.4]][y % 2][x % 2]
    return b if t > order else a

def round_backdrop(rng):
    img = [['s'] * W for _ in range(H)]
    # sky: lighter near the horizon, two small clouds
    for y in range(SURFACE):
        for x in range(W):
            img[y][x] = dither(y, x, 0, 10, 'S', 's')
    for cx, cy, w in ((24, 7, 14), (70, 12, 10)):
        for x in range(cx, cx + w):
            img[cy][x] = 'w'
            if cx + 2 <= x < cx + w - 2: img[cy - 1][x] = 'w'
    # far shore: a low band of hills on the horizon
    for x in range(W):
        h = 4 + round(1.6 * math.sin(x / 9.0) + 1.4 * math.sin(x / 23.0 + 1.0))
        for y in range(SURFACE - h, SURFACE):
            img[y][x] = 'g' if y == SURFACE - h else ('G' if y > SURFACE - 3 else dither(y, x, SURFACE - h, SURFACE - 2, 'g', 'G'))
    # water by depth, its surface line light
    for y in range(SURFACE, H):
        for x in range(SHORE_X):
            img[y][x] = dither(y, x, 44, 60, '3', '2') if y < 60 else dither(y, x, 84, 100, '2', '1')
    for x in range(SHORE_X):
        img[SURFACE][x] = 's' if x % 9 in (2, 3) else '3'
    # lake bed
    for y in range(BED_Y, H):
        for x in range(SHORE_X):
            img[y][x] = 'y' if y > BED_Y or x % 3 else 'o'
    for x in range(0, SHORE_X, 11):  # weed
        for y in range(BED_Y - 4 - x % 3, BED_Y):
            img[y][x + (y % 2)] = 'G'
    # the bank: grass over sand, an outline on the water side
    for y in range(SURFACE + 1, H):
        for x in range(SHORE_X, W):
            img[y][x] = 'y' if (x * 3 + y * 5) % 17 else 'o'
    for x in range(SHORE_X, W):
        img[SURFACE + 1][x] = 'g'
        img[SURFACE + 2][x] = 'G' if x % 2 else 'g'
    for y in range(SURFACE + 1, H):
        img[y][SHORE_X] = 'k'
    return img

def shimmer():
    # two frames of light glints travelling along the surface line
    frames = []
    for f in range(2):
        row = ['.'] * SHORE_X
        for x in range(SHORE_X):
            if (x + f * 4) % 9 in (0, 1): row[x] = 'w'
        frames.append([row])
    return frames

def title_backdrop():
    img = [['1'] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            img[y][x] = dither(y, x, 40, 118, '1', '2')
    for y in range(118, H):
        for x in range(W):
            img[y][x] = '3' if y == 118 else dither(y, x, 119, H, '2', '3')
    return img

if __name__ == '__main__':
    rng = random.Random(7)
    write('backdrop_round', [round_backdrop(rng)])
    write('shimmer', shimmer())
    write('backdrop_title', [title_backdrop()])
