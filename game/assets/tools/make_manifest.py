#!/usr/bin/env python3
"""Writes game/assets/manifest.json: sprites at their indices, the 25 objects in their order,
the rooms, the sounds in their audio groups, and the code entries in the order of game/entries.inc
(the compiled table's order). Run by hand after changing any of them."""
import json, os, re
HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.join(HERE, '..')
P = "palette.txt"

def spr(name, file, frames=1, xo=0, yo=0, speed=None, st=None, sep=False):
    d = {"name": name, "rows": "sprites/%s.txt" % file, "palette": P, "frames": frames, "xorigin": xo, "yorigin": yo}
    if speed is not None: d["speed"] = speed
    if st is not None: d["speedType"] = st
    if sep: d["separateMasks"] = True
    return d

sprites = [None] * 28
sprites[0] = spr("spr_fish_chase", "fish_chase", 2, 6, 3, 8, 0)
sprites[1] = spr("spr_bobber", "bobber", 1, 2, 2)
sprites[2] = spr("spr_player_charge", "player_charge", 3, 8, 15)
sprites[3] = spr("spr_splash", "splash", 5, 6, 7, 12, 0)
# Button masks: the clickable text at scale 1.25, origin top-centre.
sprites[4] = spr("spr_button_start", "button_start", 1, 19, 0)
sprites[5] = spr("spr_button_credits", "button_credits", 1, 26, 0)
sprites[6] = spr("spr_button_leaderboard", "button_leaderboard", 1, 68, 0)
sprites[7] = spr("spr_button_back", "button_back", 1, 15, 0)
sprites[8] = spr("spr_tile_checker", "tile_checker", 4, 0, 0, sep=True)
sprites[9] = spr("spr_backdrop_round", "backdrop_round", 1, 0, 0)
sprites[10] = spr("spr_backdrop_title", "backdrop_title", 1, 0, 0)
sprites[11] = spr("spr_shimmer", "shimmer", 2, 0, 0, 2, 0)
sprites[12] = spr("spr_pixel", "pixel", 1, 0, 0)
sprites[13] = spr("spr_player_line", "player_line", 2, 8, 15, 6, 0)
sprites[16] = spr("spr_player_idle", "player_idle", 2, 8, 15, 2, 0)
sprites[20] = spr("spr_player_reel", "player_reel", 4, 8, 15, 10, 0)
sprites[22] = spr("spr_font", "font", 37, 0, 0)
sprites[24] = spr("spr_fish", "fish", 2, 6, 3, 4, 0)
sprites[26] = spr("spr_player_catch", "player_catch", 1, 8, 15)
sprites[27] = spr("spr_title", "title", 1, 75, 36)
for i in range(28):
    if sprites[i] is None:
        sprites[i] = spr("spr_free_%d" % i, "pixel", 1, 0, 0)

# name, parent, persistent, sprite index, visible
OBJECTS = [
    ("obj_kp36_oauth", None, True, None, None),
    ("par_solid", None, False, 12, False),
    ("obj_small_fish", "par_fish", False, 24, True),
    ("obj_countdown", None, False, None, True),
    ("obj_start", None, False, 4, True),
    ("obj_kp36_leaderboard", None, True, None, None),
    ("obj_large_fish", "par_fish", False, 24, True),
    ("obj_authorize_leaderboards", None, False, 6, True),
    ("par_fish", None, False, 24, True),
    ("obj_level_timer", None, False, None, True),
    ("obj_water", None, False, 12, False),
    ("obj_back", None, False, 7, True),
    ("obj_splash_effect", None, False, 3, True),
    ("obj_input", None, True, None, None),
    ("obj_pause", None, False, None, None),
    ("obj_main_menu", None, False, None, True),
    ("obj_player", None, False, 16, True),
    ("obj_credits_menu", None, False, None, True),
    ("obj_transition_manager", None, True, None, None),
    ("obj_tile_checker", None, False, 8, False),
    ("obj_bobber", None, False, 1, True),
    ("obj_credits", None, False, 5, True),
    ("obj_music_manager", None, True, None, None),
    ("obj_init", None, False, None, None),
    ("obj_camera", None, True, None, None),
]

entries = re.findall(r'^(?:ENTRY|STUB|PRECREATE)\((\w+)\)', open(os.path.join(ASSETS, '..', 'entries.inc')).read(), re.M)
events = {name: [] for name, *_ in OBJECTS}
for e in entries:
    if not e.startswith('ars_Object_'): continue
    rest = e[len('ars_Object_'):]
    for name, *_ in sorted(OBJECTS, key=lambda o: -len(o[0])):
        if rest.startswith(name + '_'):
            events[name].append(rest[len(name) + 1:])
            break

objects = []
for name, parent, pers, sprite, visible in OBJECTS:
    o = {"name": name, "events": events[name]}
    if parent: o["parent"] = parent
    if pers: o["persistent"] = True
    if sprite is not None: o["sprite"] = sprites[sprite]["name"]
    if visible is False: o["visible"] = False
    objects.append(o)

def room(name, layers, colour=0x452b0d):
    return {"name": name, "width": 160, "height": 128, "speed": 60, "colour": colour, "viewsEnabled": True,
            "views": [{"visible": True, "x": 0, "y": 0, "w": 160, "h": 128, "portW": 160, "portH": 128}],
            "layers": layers}

def inst(obj, x, y, **kw):
    d = {"object": obj, "x": x, "y": y}
    d.update(kw)
    return d

# The collision tile set: tile 1 blocks a whole cell, 2 and 3 are one-way platforms; the same
# shapes as spr_tile_checker's frames, which tile_meeting tests them with.
tilesets = [{"name": "ts_collisions", "rows": "sprites/tile_checker.txt", "palette": P, "tileWidth": 8, "tileHeight": 8}]

def collisions(solid):
    """A hidden 20 x 16 "Collisions" tile layer of 8-pixel cells; solid lists (column, row) ranges."""
    cells = [0] * (20 * 16)
    for (c0, c1, r0, r1) in solid:
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                cells[r * 20 + c] = 1
    return {"name": "Collisions", "depth": 150, "visible": False,
            "tilemap": {"tileset": "ts_collisions", "width": 20, "height": 16, "cells": cells}}

def backdrop(sprite, depth=1000):
    return {"name": "Backdrop", "type": 1, "depth": depth, "background": {"sprite": sprite}}

rooms = [
    room("rm_title", [{"name": "Instances", "depth": 0, "instances": [
        inst("obj_main_menu", 80, 142),
        inst("obj_start", 80, 78), inst("obj_credits", 80, 92), inst("obj_authorize_leaderboards", 80, 106)]}]),
    room("rm_init", [{"name": "Instances", "depth": 0, "instances": [inst("obj_init", 0, 0)]}], colour=0),
    # The countdown makes the angler at (120, 32) on the bank and the round timer on "GUI"; the
    # water's surface is at y 32, the bank starts at x 108, the lake bed at y 124.
    room("rm_round", [
        {"name": "GUI", "depth": -200, "instances": []},
        {"name": "Effects", "depth": -100, "instances": []},
        {"name": "Instances", "depth": 0, "instances": [
            inst("obj_countdown", 80, 56),
            inst("obj_small_fish", 30, 70), inst("obj_small_fish", 70, 96), inst("obj_small_fish", 50, 112),
            inst("obj_large_fish", 20, 100), inst("obj_large_fish", 84, 80)]},
        {"name": "Areas", "depth": 100, "instances": [
            inst("obj_water", 0, 32, xscale=108, yscale=92),
            inst("par_solid", 108, 33, xscale=52, yscale=95),
            inst("par_solid", 0, 124, xscale=108, yscale=4)]},
        collisions([(14, 19, 5, 15)])]),
    room("rm_credits", [{"name": "Instances", "depth": 0, "instances": [
        inst("obj_credits_menu", 80, 24), inst("obj_back", 80, 116)]}]),
]
rooms[0]["drawLayers"] = [backdrop("spr_backdrop_title")]
rooms[2]["drawLayers"] = [backdrop("spr_backdrop_round"),
                          {"name": "Shimmer", "type": 3, "depth": 900,
                           "sprites": [{"sprite": "spr_shimmer", "x": 0, "y": 32}]}]
rooms[3]["drawLayers"] = [backdrop("spr_backdrop_title")]

sounds = [None] * 14
def snd(name, group, synth): return {"name": name, "group": group, "synth": "sounds/%s.json" % synth}
sounds[1] = snd("snd_round_song", 1, "round_song")
sounds[2] = snd("snd_count_tick", 2, "count_tick")
sounds[3] = snd("snd_back", 2, "back")
sounds[5] = snd("snd_charge", 2, "charge")
sounds[6] = snd("snd_cast", 2, "cast")
sounds[7] = snd("snd_hooked", 2, "hooked")
sounds[8] = snd("snd_confirm", 2, "confirm")
sounds[9] = snd("snd_countdown", 2, "countdown")
sounds[10] = snd("snd_hover", 2, "hover")
sounds[11] = snd("snd_title_song", 1, "title_song")
sounds[12] = snd("snd_plop", 2, "plop")
sounds[13] = snd("snd_catch", 2, "catch")

def script_name(entry):
    n = entry[len('ars_Script_'):]
    m = re.match(r'(___struct___\d+)_', n)
    if m: return m.group(1)
    m = re.match(r'(\w+?)_ars_Object_', n)
    return m.group(1) if m else n

scripts = [{"name": script_name(e), "code": e} for e in entries if e.startswith('ars_Script_')]

manifest = {
    "header": {"version": 17, "major": 2, "name": "fishing", "displayName": "Tidal Tug", "width": 160, "height": 128,
               "gameSpeed": 60, "roomOrder": ["rm_init", "rm_title", "rm_round", "rm_credits"]},
    "options": {"flags": 0x10 | 0x200 | 4},
    "code": entries,
    "globalScripts": ["DEFAULTS", "lib_common_functions", "lib_object_functions", "lib_kp36_leaderboards",
                      "lib_kp36_oauth", "lib_sequence_functions"],
    "scripts": scripts,
    "sprites": sprites,
    "tilesets": tilesets,
    "objects": objects,
    "rooms": rooms,
    "audioGroups": ["audiogroup_default", "audiogroup1", "audiogroup2"],
    "sounds": sounds,
    "chunks": [{"tag": "STRG"}],
}
with open(os.path.join(ASSETS, 'manifest.json'), 'w') as f:
    json.dump(manifest, f, indent=1)
    f.write('\n')
