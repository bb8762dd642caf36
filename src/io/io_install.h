// Installs the io area into the seam: the request list as the asynchronous layer (the buffer
// queue and the HTTP reaper run inside its pump), the file, interaction and networking
// families, async_load, and the game-end and shutdown steps that close files and sockets.
#pragma once

void Io_Install();
