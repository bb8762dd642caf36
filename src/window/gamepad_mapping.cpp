/*
 * Keeps the database of gamepad mappings: lines of text that say which button, axis or hat of a
 * device feeds each standard control. Text comes from a built-in table, from files and from single
 * strings; each line is parsed into a heap record, which is linked at the front of one global
 * list. Lookup walks that list from the front, so later additions override earlier ones and
 * loading order is priority order. Records can also be printed back in the same text form. The
 * list owns its records until the reset frees them, and it has no lock, so calls must not overlap
 * between threads.
 */
#include "window/gamepad_mapping.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "platform/sandbox.h"

// A key's position here is its index in GamepadMapping::targets. GamepadMapping_ParseLine and
// GamepadMapping_Print both go through this table, so moving or inserting a key changes which slot
// it fills.
const char* const kMappingTargetKeys[kMappingTargets] = {
    "a",          "b",          "x",       "y",         "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide",    "start",   "leftstick", "rightstick",   "dpup",          "dpdown",
    "dpleft",     "dpright",    "leftx",   "lefty",     "rightx",       "righty",        "back"};

// Longer lines are not mappings; the cap keeps one hostile line from costing unbounded work.
constexpr size_t kMaxMappingLine = 4096;

// The GUIDs are the devices' product GUIDs (vendor and product, then the fixed DirectInput
// tail). Apart from the first row and the Mayflash Wii Classic Controller row, the sources are one
// generic layout (face buttons 0-3, shoulders 4-5, triggers 6-7, back 8, start 9, sticks 10-11,
// hat 0 as the d-pad, axes 0-3): the devices' own layouts are not known here.
const char kBuiltinMappingText[] =
    "# Windows - DINPUT\n"
    "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,"
    "dpleft:h0.8,dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,\n"
    "341a3608000000000000504944564944,Afterglow PS3 Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "ffff0000000000000000504944564944,GameStop Gamepad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "6d0416c2000000000000504944564944,Generic DirectInput Controller,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "0d0f6e00000000000000504944564944,HORIPAD 4,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,"
    "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,"
    "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "6d0419c2000000000000504944564944,Logitech F710 Gamepad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "88880803000000000000504944564944,PS3 Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4c056802000000000000504944564944,PS3 Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "25090500000000000000504944564944,PS3 DualShock,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4c05c405000000000000504944564944,Sony DualShock 4,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4c05cc09000000000000504944564944,Sony DualShock 4,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4c05a00b000000000000504944564944,Sony DualShock 4 Wireless Adaptor,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "6d0418c2000000000000504944564944,Logitech RumblePad 2 USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "36280100000000000000504944564944,OUYA Controller,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4f0400b3000000000000504944564944,Thrustmaster Firestorm Dual Power,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "00f00300000000000000504944564944,Retro USB Pad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "00f0f100000000000000504944564944,Retro USB Port Adapter,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "28040140000000000000504944564944,GamePad Pro USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "ff113133000000000000504944564944,SVEN X-PAD,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "8f0e0300000000000000504944564944,Piranha xtreme,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "8f0e0d31000000000000504944564944,Multilaser JS071 USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "10080300000000000000504944564944,PS2 USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,"
    "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,"
    "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "79000600000000000000504944564944,G-Shark GS-GP702,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4b12014d000000000000504944564944,NYKO AIRFLO,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "d6206dca000000000000504944564944,PowerA Pro Ex,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "a3060cff000000000000504944564944,Saitek P2500,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4f0415b3000000000000504944564944,Thrustmaster Dual Analog 3.2,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "6f0e1e01000000000000504944564944,Rock Candy Gamepad for PS3,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "83056020000000000000504944564944,iBuffalo USB 2-axis 8-button Gamepad,a:b0,b:b1,x:b2,y:b3,"
    "back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "10080100000000000000504944564944,PS1 USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,"
    "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,dpup:h0.1,"
    "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,\n"
    "49190204000000000000504944564944,Ipega PG-9023,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "4f0423b3000000000000504944564944,Dual Trigger 3-in-1,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "0d0f4900000000000000504944564944,Hatsune Miku Sho Controller,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "79004318000000000000504944564944,Mayflash GameCube Controller Adapter,a:b0,b:b1,x:b2,y:b3,"
    "back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "79000018000000000000504944564944,Mayflash WiiU Pro Game Controller Adapter (DInput),a:b0,b:b1,"
    "x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,"
    "leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,"
    "rightx:a2,righty:a3,platform:Windows,\n"
    "2509e803000000000000504944564944,Mayflash Wii Classic Controller,a:b1,b:b0,x:b3,y:b2,back:b8,"
    "guide:b10,start:b9,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:b11,dpdown:b13,dpleft:b12,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "lefttrigger:b6,righttrigger:b7,platform:Windows,\n"
    "300f1001000000000000504944564944,Saitek P480 Rumble Pad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "10280900000000000000504944564944,8Bitdo SFC30 GamePad,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "63252305000000000000504944564944,USB Vibration Joystick (BM),a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "20380900000000000000504944564944,8Bitdo NES30 PRO Wireless,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "02200090000000000000504944564944,8Bitdo NES30 PRO USB,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "ff113133000000000000504944564944,Gembird JPD-DualForce,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "341a0108000000000000504944564944,EXEQ RF USB Gamepad 8206,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "c0111352000000000000504944564944,Battalife Joystick,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "100801e5000000000000504944564944,NEXT Classic USB Game Controller,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n"
    "79000600000000000000504944564944,NGS Phantom,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,rightstick:b11,"
    "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "platform:Windows,\n"
    "7e050920000000000000504944564944,Nintendo Switch Pro Controller,a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
    "rightstick:b11,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,"
    "righty:a3,platform:Windows,\n";

namespace {

// Newest record first. The next pointers live in the records themselves, and the list owns what is
// linked in it.
GamepadMapping* g_head = nullptr;

// Used for keys, platform names and GUIDs, so "LeftX" matches "leftx" and a GUID in capitals
// matches the lowercase text that GamepadMapping_GuidText makes.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Decimal digits after optional blanks and a sign, up to the first other character.
int32_t readNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The loop stops once v reaches 100000000, so 99999999 can still take one more digit: the
  // largest result is 999999999, which fits int32_t, and further digits are left unread. Text
  // without digits gives 0.
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) v = v * 10 + (s[i++] - '0');
  return static_cast<int32_t>(negative ? -v : v);
}

// Turns a platform name into the code that GamepadMapping_Print turns back. "Windows" is not
// listed: it and every unknown name come out as 0, which prints as "Windows".
int32_t platformOf(std::string_view value) {
  if (equalsNoCase(value, "mac os x")) return 1;
  if (equalsNoCase(value, "linux")) return 6;
  if (equalsNoCase(value, "android")) return 4;
  return 0;
}

// Reads one source such as b10, a2 or h0.4 into a target. A value that starts with none of the
// three letters is reported and leaves the target as it was, so an earlier good source for the
// same key survives.
void applySource(MappingTarget& target, std::string_view value) {
  std::string_view v = value;
  // A leading sign is dropped and not stored, so "+a2" and "-a2" both become axis 2. A value that
  // was only a sign is empty after this and ends in the error branch.
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
  const char letter = v.empty() ? '\0' : v[0];
  if (letter == 'a' || letter == 'b') {
    target.kind = letter == 'a' ? kSourceAxis : kSourceButton;
    // readNumber stops at the first character that is not a digit, so "b10" gives 10 and anything
    // after the digits is ignored.
    target.index = readNumber(v.substr(1));
    // Buttons and axes have no mask; -1 also overwrites one left by an earlier hat source for the
    // same key.
    target.mask = -1;
  } else if (letter == 'h') {
    // The hat index is one digit wide: the mask is read two characters after the 'h'.
    target.kind = kSourceHat;
    // For "h0.8", substr(1) is "0.8" and reads as 0 up to the dot, and substr(3) is "8", the mask.
    // "h0" is too short to hold a mask and gets 0.
    target.index = readNumber(v.substr(1));
    target.mask = v.size() > 3 ? readNumber(v.substr(3)) : 0;
  } else {
    // Copied because a string_view has no terminating zero, which %s needs. The text shown is the
    // whole value, sign included.
    const std::string text(value);
    ReleaseConsole->WriteFormatted("Unable to parse gamepad mapping value - %s", text.c_str());
  }
}

// Puts the record at the front, which is what makes later additions win in GamepadMapping_Find.
// The record must not be linked already: linking the head a second time would make it point at
// itself, and walks over the list would not end.
void addRecord(GamepadMapping* m) {
  m->inDatabase = true;
  m->next = g_head;
  g_head = m;
}

}  // namespace

// Splits "GUID,name,key:source,..." into a new record that is not yet in the database; the caller
// owns it until it passes it to GamepadMapping_AddToDatabase. Null comes back only when there are
// fewer than two commas: bad fields after the name do not fail the line. For "G,Pad,a:b0," the
// GUID is "G", the name is "Pad" and the rest is "a:b0,".
GamepadMapping* GamepadMapping_ParseLine(std::string_view line) {
  const size_t c1 = line.find(',');
  if (c1 == std::string_view::npos) return nullptr;
  const size_t c2 = line.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return nullptr;
  auto* m = new GamepadMapping;
  m->guid = std::string(line.substr(0, c1));
  m->name = std::string(line.substr(c1 + 1, c2 - c1 - 1));
  // The default for a line without a platform field, replaced below when one is found.
  // GamepadMapping_Find accepts this platform when no record for the host platform matches.
  m->platform = kMappingRunningPlatform;
  std::string_view rest = line.substr(c2 + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // With no comma left, substr(0, npos) takes the whole rest, and the next line empties it,
    // which ends the loop.
    const std::string_view field = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos) break;  // also the empty field after a line's last comma
    const std::string_view key = field.substr(0, colon), value = field.substr(colon + 1);
    if (value.empty()) continue;
    if (equalsNoCase(key, "platform")) {
      m->platform = platformOf(value);
      continue;
    }
    // Keys that match no entry are ignored without a message. A key that comes twice keeps its
    // last source: the Mayflash Wii Classic Controller row gives dpup:h0.1 and then dpup:b11, so
    // dpup ends as button 11 with mask -1.
    for (int32_t t = 0; t < kMappingTargets; ++t)
      if (equalsNoCase(key, kMappingTargetKeys[t])) {
        applySource(m->targets[t], value);
        break;
      }
  }
  return m;
}

namespace {

// One line of a mapping text; an over-long line is reported by its first kMaxMappingLine bytes.
bool takeLine(std::string_view line, bool overLong) {
  // Comment lines are skipped without a message and do not count as added.
  if (!line.empty() && line[0] == '#') return false;
  GamepadMapping* m = overLong ? nullptr : GamepadMapping_ParseLine(line);
  if (!m) {
    // GamepadMapping_ParseText passes the whole line and needs this cut; GamepadMapping_LoadFileAt
    // has already stopped storing at the cap.
    const std::string shown(line.substr(0, kMaxMappingLine));
    DebugConsole->WriteFormatted("Unable to parse mapping string - %s\n", shown.c_str());
    return false;
  }
  addRecord(m);
  return true;
}

}  // namespace

// Returns how many records were added, not how many lines were read. The length is explicit, so
// the text need not end in a zero, and length must not count one. Lines that do not parse are
// reported and skipped, and the lines after them are still read.
int32_t GamepadMapping_ParseText(const char* text, size_t length) {
  if (!text) return 0;
  const std::string_view all(text, length);
  int32_t added = 0;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    // Skips a whole run of breaks, so CR LF and blank lines between rows make no empty line. For
    // "A\r\nB" the first line ends at 1, start moves to 3, and the second line ends at 4.
    start = all.find_first_not_of("\r\n", end);
    if (start == std::string_view::npos) start = all.size();
    if (takeLine(line, line.size() > kMaxMappingLine)) ++added;
  }
  return added;
}

// Takes ownership of the record. Null is ignored, so the result of a failed
// GamepadMapping_ParseLine can be passed straight in, as the startup load does.
void GamepadMapping_AddToDatabase(GamepadMapping* mapping) {
  if (mapping) addRecord(mapping);
}

// Writes the bytes in stored order, high half first, in lowercase: 0x8f becomes "8f" through
// kHex[8] and kHex[15]. The 16 in the parameter is not enforced by the language, so callers must
// supply that many bytes.
std::string GamepadMapping_GuidText(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string s(32, '0');
  for (int i = 0; i < 16; ++i) s[2 * i] = kHex[guid[i] >> 4], s[2 * i + 1] = kHex[guid[i] & 15];
  return s;
}

// A record for the host platform is returned as soon as it is met; failing that, the newest one
// for the running platform, or null. New records go in front, so the newest of several with one
// GUID and platform wins: the G-Shark GS-GP702 and NGS Phantom rows share a GUID, and the NGS
// Phantom row, added later, is met first.
GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]) {
  const std::string text = GamepadMapping_GuidText(guid);
  GamepadMapping* running = nullptr;
  for (GamepadMapping* m = g_head; m; m = m->next) {
    if (!equalsNoCase(m->guid, text)) continue;
    if (m->platform == kMappingHostPlatform) return m;
    // Only the first match is kept, and the walk goes on, since a host platform record may still
    // follow further down.
    if (m->platform == kMappingRunningPlatform && !running) running = m;
  }
  return running;
}

// For walking the list through next, newest first; null when it is empty. The records still belong
// to the database, so callers must not delete them.
GamepadMapping* GamepadMapping_Head() { return g_head; }

// Writes a record in the form GamepadMapping_ParseLine reads, with the fields in table order and
// not in that of the source line. Button 0 on "a" prints as "a:b0," and hat 0 with mask 8 on
// "dpleft" as "dpleft:h0.8,". A key given twice appears once, with its last source.
std::string GamepadMapping_Print(const GamepadMapping& m) {
  std::string s = m.guid + "," + m.name + ",platform:";
  s += m.platform == 1 ? "Mac OS X" : m.platform == 4 ? "android" : m.platform == 6 ? "linux" : "Windows";
  s += ",";
  for (int32_t t = 0; t < kMappingTargets; ++t) {
    const MappingTarget& e = m.targets[t];
    if (e.kind == kSourceNone) continue;
    s += kMappingTargetKeys[t];
    s += ':';
    if (e.kind == kSourceAxis) s += "a" + std::to_string(e.index);
    else if (e.kind == kSourceButton) s += "b" + std::to_string(e.index);
    else s += "h" + std::to_string(e.index) + "." + std::to_string(e.mask);
    s += ',';
  }
  return s;
}

// Reads a mapping file with the same line rules as GamepadMapping_ParseText, but without holding
// the whole file in memory. An empty path or a file that does not open gives 0, as does one
// without a usable line.
int32_t GamepadMapping_LoadFileAt(const std::string& path) {
  std::FILE* f = path.empty() ? nullptr : LoadSave_OpenReadStream(path);
  if (!f) return 0;
  // Read in pieces, so memory stays bounded by one line whatever the file's size; only the head
  // of an over-long line is kept, for its message.
  int32_t added = 0;
  // This, overLong and inBreak outlive each piece, so a line cut by the end of one 16384-byte
  // piece goes on in the next.
  std::string line;
  bool overLong = false, inBreak = false;
  char piece[16384];
  size_t n;
  // fread gives 0 both at the end and on an error; in either case the records added so far stay.
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      const char c = piece[i];
      if (c == '\r' || c == '\n') {
        // Only the first character of a run of breaks ends a line; the LF of a CR LF pair is
        // passed over.
        if (!inBreak) {
          if (takeLine(line, overLong)) ++added;
          line.clear();
          overLong = false;
          inBreak = true;
        }
        continue;
      }
      inBreak = false;
      // A line of exactly 4096 bytes still fits; the 4097th byte is not stored and marks the line
      // as too long, the same limit that GamepadMapping_ParseText applies.
      if (line.size() < kMaxMappingLine) line += c;
      else overLong = true;
    }
  }
  // The last line runs to the end of the text; a text that ends in a line break has none.
  if (!inBreak && !line.empty() && takeLine(line, overLong)) ++added;
  std::fclose(f);
  return added;
}

// Looks at the save path first and the bundle path second, so a file in the first place hides one
// of the same name in the other; the two are never merged. Returns the number of records added; a
// null name or a file found in neither place gives 0.
int32_t GamepadMapping_LoadFile(const char* fileName) {
  if (!fileName) return 0;
  std::string path;
  LoadSave_SavePath(&path, 2048, fileName);
  if (!LoadSave_FileOpens(path)) {
    LoadSave_BundlePath(&path, 2048, fileName);
    if (!LoadSave_FileOpens(path)) return 0;
  }
  return GamepadMapping_LoadFileAt(path);
}

// Loads from lowest to highest priority: built-in rows, then the file if there is one, then the
// environment variable. Since lookup meets the newest record first, changing this order changes
// which source wins for a GUID that appears in more than one.
void GamepadMapping_LoadStartup() {
  // sizeof counts the terminating zero of the literal, so one is taken off to keep it out of the
  // text.
  GamepadMapping_ParseText(kBuiltinMappingText, sizeof(kBuiltinMappingText) - 1);
  GamepadMapping_LoadFile("gamecontrollerdb.txt");
  if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"))
    GamepadMapping_AddToDatabase(GamepadMapping_ParseLine(env));
}

// Frees every record and leaves an empty list that can be filled again. Pointers got from
// GamepadMapping_Find or GamepadMapping_Head are dead afterwards. InitGamepadFunctions does not
// refill the list once it has loaded it; GamepadMapping_LoadStartup does.
void GamepadMapping_ResetDatabase() {
  while (g_head) {
    // Read before the delete, because next lives in the record being freed.
    GamepadMapping* next = g_head->next;
    delete g_head;
    g_head = next;
  }
}
