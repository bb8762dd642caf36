// The calls that start-up, the frame and shutdown make into the engine's modules, grouped by the
// place of the life cycle where each group belongs. Every function runs its group once, in order.
#pragma once

#include <cstdint>

struct CommandLineOptions;

// "Create Error Form": small requests come from the size-class pools from here on; the
// reference-count lock is made.
void EngineWiring_AfterErrorForm();

// Subsystem initialisation (after the command line is parsed): clock, CRC table, the script
// runtime's hooks, the out-of-memory report, the error display settings of the options and its
// hooks into input, room change and window, and the collector's shutdown hook.
void EngineWiring_InitSubsystems(const CommandLineOptions& options);

// Hands every implementation that lives outside its family over by name, then registers the
// built-in variables. Runs before the header pass registers the families.
void EngineWiring_ProvideBuiltins();

// The families that register right after the buffer family (the JSON built-ins).
void EngineWiring_RegisterAfterBuffers();

// Once the header is read, before the families register: the save area's name, the script
// object library switch, the working folder, the script runtime's switches of this header, and
// the high-score table from the save area.
void EngineWiring_AfterHeader(const char* gameName, bool objectLibrary, const char* gameFile);

// After every chunk of the data file was read, before the game is prepared.
void EngineWiring_AfterChunks(int32_t sleepMarginMs, bool allErrorsFatal);

// Once per frame, when no script code runs: forgets the texts of the argument scratch area.
void EngineWiring_Frame();

// The frame step's asynchronous pump: carries out queued buffer saves and loads and runs the
// asynchronous save/load event of every instance that has it while async_load holds the result
// map. Returns the events posted.
int32_t EngineWiring_AsyncPump();

// Runs the asynchronous event of that sub-kind in every instance that has it while async_load
// holds the map; the map is freed afterwards (also when a handler throws).
void EngineWiring_PostAsyncEvent(int32_t subKind, int32_t map);

// The map async_load reads (-1 outside an asynchronous event).
int32_t EngineWiring_AsyncLoadMap();

// End of every pass of the life cycle, after the runner's own tables are gone.
void EngineWiring_Shutdown();

// Once, when no pass follows: stops the collector's worker and frees its process-wide state and
// the free pools.
void EngineWiring_ProcessExit();
