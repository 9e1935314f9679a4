// The salon's identity as the engine needs it: its name, the data folder and store file that
// hold the players' progress, and the user agent of its HTTP requests. These are the names the
// shipped game has always used; changing one would move every player's store out of reach.
#pragma once

#include "engine/base/AppIdentity.h"

namespace salon {

engine::AppIdentity identity();

} // namespace salon
