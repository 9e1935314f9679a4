// Work that runs beside the frames (decoding pictures ahead, writing the camera's pictures) must
// never take the core the main thread needs to draw its frame in time: its threads run at a
// lower priority, so on a machine with few cores, busy with other programs too, the scheduler
// gives the main thread its share first.
#pragma once

namespace engine {

// Lowers the calling thread's scheduling priority to that of background work (where the
// system lets a thread have its own; elsewhere nothing). True when it was lowered.
bool lowerThisThreadToBackground();

} // namespace engine
