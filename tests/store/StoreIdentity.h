// The identity the store tests run under: its store file name is the one the tests' file
// fixtures and set-aside names are written for, in the test process and in the crash writer.
#pragma once

#include "engine/base/AppIdentity.h"

namespace storetest {

inline void useStoreTestIdentity() {
    engine::setAppIdentity({"store-test", "store-test", "salon-store.sqlite", "store-test/1"});
}

} // namespace storetest
