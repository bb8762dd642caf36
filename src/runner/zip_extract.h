// Unpacks every entry of a zip archive into a folder (libzip does the format).
#pragma once

#include <cstdint>

// Extracts the archive at path into destination, making folders as needed, and returns the
// number of entries in the archive whatever became of each (0 when the archive cannot be opened).
// Entries whose names would leave the destination (absolute names, ".." components) are refused
// and not written; an entry that cannot be read or written is skipped. Folder entries and empty
// files write nothing. When nameSlots > 0, slot i of nameBuffer (slotSize bytes each) receives
// "<destination>/<name>" for each of the first nameSlots entries ("" for a refused one).
int32_t Zip_Extract(const char* path, const char* destination, int32_t nameSlots, int32_t slotSize,
                    char* nameBuffer);
