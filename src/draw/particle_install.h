// Puts the particle systems into the game loop: their built-in family, start-up, shape pictures,
// the frame step's update, room start and end, and shutdown.
#pragma once

void Particles_Install();
