// Unpacks every entry of a zip archive into a folder (libzip does the format).
#pragma once

#include <cstdint>

// Extracts the archive at path into destination, making folders as needed, and returns how many
// entries were extracted (0 when the archive cannot be opened). Entries whose names would leave
// the destination (absolute names, ".." components) are refused, not written and not counted;
// so are entries that cannot be read or written. Folder entries and empty files write nothing
// and count. When nameSlots > 0, slot i of nameBuffer (slotSize bytes each) receives
// "<destination>/<name>" for each of the first nameSlots entries ("" for a refused one).
int32_t Zip_Extract(const char* path, const char* destination, int32_t nameSlots, int32_t slotSize,
                    char* nameBuffer);
