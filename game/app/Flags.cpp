// The flags read and write the engine's key-value store.
#include "game/app/Flags.h"

#include "engine/io/UserDefault.h"

namespace salon {

// Each getter and setter passes straight through to the shared UserDefault store under the flag's
// key. Nothing is cached here, so a get asks the store again, and the fallback goes along with
// reads only.
bool BoolFlag::get() const { return engine::UserDefault::instance().getBool(key, fallback); }
void BoolFlag::set(bool value) const { engine::UserDefault::instance().setBool(key, value); }

int IntFlag::get() const { return engine::UserDefault::instance().getInt(key, fallback); }
void IntFlag::set(int value) const { engine::UserDefault::instance().setInt(key, value); }

std::string TextFlag::get() const { return engine::UserDefault::instance().getString(key, fallback); }
void TextFlag::set(std::string_view value) const { engine::UserDefault::instance().setString(key, value); }

} // namespace salon
