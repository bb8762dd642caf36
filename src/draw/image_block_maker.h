// Makes the program's block of built-in images (layout in draw/embedded_images.h) from the
// pictures this project draws in code. The build runs it once (tools/imageblock) and compiles the
// bytes into the program; it needs nothing but the shapes, the font sheet and zlib.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> ImageBlock_Make();
