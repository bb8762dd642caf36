#!/usr/bin/env python3
"""Writes the sprites' pixel maps (game/assets/sprites/*.txt) over palette.txt.
Run by hand after changing a drawing; the maps are the builder's sources."""
import os
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'sprites')

FONT = {
'A': [".kkk.","k...k","k...k","kkkkk","k...k","k...k","k...k"],
'B': ["kkkk.","k...k","k...k","kkkk.","k...k","k...k","kkkk."],
'C': [".kkk.","k...k","k....","k....","k....","k...k",".kkk."],
'D': ["kkkk.","k...k","k...k","k...k","k...k","k...k","kkkk."],
'E': ["kkkkk","k....","k....","kkkk.","k....","k....","kkkkk"],
'F': ["kkkkk","k....","k....","kkkk.","k....","k....","k...."],
'G': [".kkk.","k...k","k....","k.kkk","k...k","k...k",".kkkk"],
'H': ["k...k","k...k","k...k","kkkkk","k...k","k...k","k...k"],
'I': [".kkk.","..k..","..k..","..k..","..k..","..k..",".kkk."],
'J': ["..kkk","...k.","...k.","...k.","...k.","k..k.",".kk.."],
'K': ["k...k","k..k.","k.k..","kk...","k.k..","k..k.","k...k"],
'L': ["k....","k....","k....","k....","k....","k....","kkkkk"],
'M': ["k...k","kk.kk","k.k.k","k.k.k","k...k","k...k","k...k"],
'N': ["k...k","k...k","kk..k","k.k.k","k..kk","k...k","k...k"],
'O': [".kkk.","k...k","k...k","k...k","k...k","k...k",".kkk."],
'P': ["kkkk.","k...k","k...k","kkkk.","k....","k....","k...."],
'Q': [".kkk.","k...k","k...k","k...k","k.k.k","k..k.",".kk.k"],
'R': ["kkkk.","k...k","k...k","kkkk.","k.k..","k..k.","k...k"],
'S': [".kkkk","k....","k....",".kkk.","....k","....k","kkkk."],
'T': ["kkkkk","..k..","..k..","..k..","..k..","..k..","..k.."],
'U': ["k...k","k...k","k...k","k...k","k...k","k...k",".kkk."],
'V': ["k...k","k...k","k...k","k...k","k...k",".k.k.","..k.."],
'W': ["k...k","k...k","k...k","k.k.k","k.k.k","k.k.k",".k.k."],
'X': ["k...k","k...k",".k.k.","..k..",".k.k.","k...k","k...k"],
'Y': ["k...k","k...k",".k.k.","..k..","..k..","..k..","..k.."],
'Z': ["kkkkk","....k","...k.","..k..",".k...","k....","kkkkk"],
'0': [".kkk.","k...k","k..kk","k.k.k","kk..k","k...k",".kkk."],
'1': ["..k..",".kk..","..k..","..k..","..k..","..k..",".kkk."],
'2': [".kkk.","k...k","....k","...k.","..k..",".k...","kkkkk"],
'3': ["kkkkk","...k.","..k..","...k.","....k","k...k",".kkk."],
'4': ["...k.","..kk.",".k.k.","k..k.","kkkkk","...k.","...k."],
'5': ["kkkkk","k....","kkkk.","....k","....k","k...k",".kkk."],
'6': ["..kk.",".k...","k....","kkkk.","k...k","k...k",".kkk."],
'7': ["kkkkk","....k","...k.","..k..",".k...",".k...",".k..."],
'8': [".kkk.","k...k","k...k",".kkk.","k...k","k...k",".kkk."],
'9': [".kkk.","k...k","k...k",".kkkk","....k","...k.",".kk.."],
' ': ["....."]*7,
}

def write(name, frames):
    with open(os.path.join(OUT, name + '.txt'), 'w') as f:
        f.write('\n\n'.join('\n'.join(fr) for fr in frames) + '\n')

def font():
    # White glyphs (drawn tinted by the text colour), one pixel right and below of padding.
    frames = []
    for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ":
        rows = [r.replace('k', 'w') + '.' for r in FONT[c]] + ['......']
        frames.append(rows)
    write('font', frames)

def text_block(text, w):
    return [''.join(FONT[c][r] + '.' for c in text)[:w].ljust(w, '.') for r in range(7)]

ANGLER_BODY = [
"......kkkk......",
".....khhhhk.....",
"....kkkkkkkk....",
".....kffffk.....",
".....kfkfkk.....",
".....kffffk.....",
"......kkkk......",
".....krrrrk.....",
"....krrrrrrk....",
"....krkrrkrk....",
"....kfkrrkfk....",
".....kbbbbk.....",
".....kbkkbk.....",
".....kbk.kbk....",
"....kkk..kkk....",
"................",
]

def with_rod(body, rod):
    rows = [list(r) for r in body]
    for (x, y, c) in rod:
        if rows[y][x] == '.':
            rows[y][x] = c
    return [''.join(r) for r in rows]

def rod_line(x0, y0, x1, y1):
    pts = []
    n = max(abs(x1 - x0), abs(y1 - y0))
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n); y = round(y0 + (y1 - y0) * i / n)
        pts.append((x, y, 'o'))
    return pts

def angler():
    idle0 = with_rod(ANGLER_BODY, rod_line(4, 10, 0, 3))
    idle1 = with_rod(ANGLER_BODY, rod_line(4, 10, 0, 4))
    write('player_idle', [idle0, idle1])
    # Charging: the rod drawn back over the shoulder as the charge grows.
    write('player_charge', [with_rod(ANGLER_BODY, rod_line(11, 10, 13, 3)),
                            with_rod(ANGLER_BODY, rod_line(11, 10, 15, 5)),
                            with_rod(ANGLER_BODY, rod_line(11, 10, 15, 9))])
    # Line out: the rod forward, the line's shimmer.
    line = []
    for k in range(2):
        pts = rod_line(4, 10, 0, 5) + [(0, 6 + i, 'w' if (i + k) % 2 else 's') for i in range(9)]
        line.append(with_rod(ANGLER_BODY, pts))
    write('player_line', line)
    # Reeling: the reel handle turns.
    reel = []
    for k, (hx, hy) in enumerate([(3, 9), (2, 10), (3, 11), (4, 10)]):
        pts = rod_line(4, 10, 0, 3) + [(hx, hy, 'h')]
        reel.append(with_rod(ANGLER_BODY, pts))
    write('player_reel', reel)
    # Catch: arms up, the rod bent.
    catch = with_rod(ANGLER_BODY, rod_line(4, 9, 1, 1) + [(0, 2, 'o'), (0, 3, 'w'), (0, 4, 'w')])
    write('player_catch', [catch])

FISH = [
"..kkkkk....kk",
".keeeeek..kek",
"kwkeeeeekkeek",
"keeeheeeeeek.",
"kkeeeeeekkeek",
".kkeeeeek.kek",
"...kkkkk...kk",
]

def fish():
    f0 = FISH
    f1 = [r[:10] + r[10:].replace('k', '.').replace('e', '.') for r in FISH]
    f1 = [r[:10] + ("kk." if i in (2, 3, 4) else "...") for i, r in enumerate(f1)]
    write('fish', [f0, [r[:13] for r in f1]])
    chase = [r.replace('h', 'r') for r in FISH]
    write('fish_chase', [chase, [r.replace('h', 'r') for r in f1]])

def small():
    write('pixel', [['w']])
    write('bobber', [[".kkk.", "krrrk", "kwwwk", "kwwwk", ".kkk."]])
    write('splash', [
        ["............", "............", "............", "............", "............", ".....ww.....", "....wsssw...", "..kk3333kk.."],
        ["............", "............", "............", ".....w......", "....wsw.....", "...ws..sw...", "..ws3333sw..", ".kk333333kk."],
        ["............", ".....w......", "...w.s..w...", "..ws....sw..", "..s......s..", ".w........w.", ".s..3333..s.", "kk33333333kk"],
        ["....w...w...", "..w.......w.", ".s.........s", "............", "w..........w", "............", "..........3.", "..33333333.."],
        ["............", "............", "w..........w", "............", "............", "............", "............", "...333333..."],
    ])
    for name, text in [('button_start', 'START'), ('button_credits', 'CREDITS'),
                       ('button_leaderboard', 'ENABLE LEADERBOARD'), ('button_back', 'BACK')]:
        # The mask of the clickable text at scale 1.25: its cells, filled.
        w = int(len(text) * 6 * 1.25 + 0.5); h = 10
        write(name, [['m' * w] * h])
    cell = 8
    empty = ['.' * cell] * cell
    full = ['k' * cell] * cell
    plat_top = ['k' * cell] + ['.' * cell] * (cell - 1)
    plat_half = ['.' * cell] * (cell // 2) + ['k' * cell] + ['.' * cell] * (cell // 2 - 1)
    write('tile_checker', [empty, full, plat_top, plat_half])

def title():
    # The game's name over water, the angler on the shore, a fish below; 150 x 72.
    W, H = 150, 72
    px = [['.'] * W for _ in range(H)]
    def put(x, y, c):
        if 0 <= x < W and 0 <= y < H: px[y][x] = c
    # Water band with a lighter line at the top.
    for y in range(44, 72):
        for x in range(W):
            put(x, y, '3' if y < 48 else '2' if y < 60 else '1')
    for x in range(0, W, 6):
        put(x, 44, 's'); put(x + 1, 44, 's')
    # Shore on the right.
    for y in range(36, 72):
        for x in range(112 + (y - 36) // 3, W):
            put(x, y, 'y' if y > 37 else 'G')
    for x in range(112, W): put(x, 36, 'g')
    # The angler on the shore.
    for dy, row in enumerate(ANGLER_BODY):
        for dx, c in enumerate(row):
            if c != '.': put(126 + dx, 21 + dy, c)
    for (x, y, c) in rod_line(130, 31, 118, 16): put(x, y, c)
    for i in range(30): put(118 - i // 4, 17 + i, 'w' if i % 2 else 's')
    # A fish below the surface.
    for dy, row in enumerate(FISH):
        for dx, c in enumerate(row):
            if c != '.': put(60 + dx, 58 + dy, c)
    # The name, big: each font pixel a 3x3 block with a dark shadow.
    for line, (text, y0) in enumerate([("TIDAL", 2), ("TUG", 24)]):
        x0 = (W - len(text) * 18) // 2 - 14
        for i, ch in enumerate(text):
            for r, row in enumerate(FONT[ch]):
                for c, v in enumerate(row):
                    if v == 'k':
                        for a in range(3):
                            for b in range(3):
                                put(x0 + i * 18 + c * 3 + b + 1, y0 + r * 3 + a + 1, 'k')
        for i, ch in enumerate(text):
            for r, row in enumerate(FONT[ch]):
                for c, v in enumerate(row):
                    if v == 'k':
                        for a in range(3):
                            for b in range(3):
                                put(x0 + i * 18 + c * 3 + b, y0 + r * 3 + a, 'h' if r < 2 else 'w')
    write('title', [[''.join(r) for r in px]])

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    font(); angler(); fish(); small(); title()
