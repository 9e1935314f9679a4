// Work that runs beside the frames and may take its time (writing the camera's pictures) must
// never take the core the main thread needs to draw its frame in time: its thread runs at a
// lower priority, so on a machine with few cores, busy with other programs too, the scheduler
// gives the main thread its share first. (Decoding ahead keeps its priority: a scene change
// waits for it.)
#pragma once

namespace engine {

// Lowers the calling thread's scheduling priority to that of background work (where the
// system lets a thread have its own; elsewhere nothing). True when it was lowered.
bool lowerThisThreadToBackground();

} // namespace engine
