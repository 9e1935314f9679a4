// The identity the game hands the engine, kept behind a lock for the HTTP worker's reads.
#include "engine/base/AppIdentity.h"

#include <mutex>

namespace engine {
namespace {

AppIdentity neutralIdentity() { return {"app", "app", "app-store.sqlite", "engine/1"}; }

std::mutex& identityMutex() {
    static std::mutex mutex;
    return mutex;
}

AppIdentity& current() {
    static AppIdentity identity = neutralIdentity();
    return identity;
}

} // namespace

void setAppIdentity(const AppIdentity& identity) {
    const AppIdentity neutral = neutralIdentity();
    AppIdentity next = identity;
    // An empty value would give a store file or data folder with no name: keep the neutral one.
    if (next.name.empty()) next.name = neutral.name;
    if (next.dataFolderName.empty()) next.dataFolderName = neutral.dataFolderName;
    if (next.storeFileName.empty()) next.storeFileName = neutral.storeFileName;
    if (next.userAgent.empty()) next.userAgent = neutral.userAgent;
    std::lock_guard lock(identityMutex());
    current() = std::move(next);
}

AppIdentity appIdentity() {
    std::lock_guard lock(identityMutex());
    return current();
}

} // namespace engine
