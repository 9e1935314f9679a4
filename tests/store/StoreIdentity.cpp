// Sets the store tests' identity before any test of the program runs.
#include <gtest/gtest.h>

#include "tests/store/StoreIdentity.h"

namespace {

class StoreIdentityEnvironment : public ::testing::Environment {
public:
    void SetUp() override { storetest::useStoreTestIdentity(); }
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StoreIdentityEnvironment);

} // namespace
