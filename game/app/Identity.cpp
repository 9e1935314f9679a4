// The salon's identity (see Identity.h for why these values never change).
#include "game/app/Identity.h"

namespace salon {

engine::AppIdentity identity() {
    return {
        .name = "salon",
        .dataFolderName = "salon",
        .storeFileName = "salon-store.sqlite",
        .userAgent = "salon-engine/1",
    };
}

} // namespace salon
