// Mapping the stored choice to a girl.
#include "game/app/GirlChoice.h"

#include "game/app/Flags.h"

namespace salon {

std::string GirlChoice::girlFile(const char* suffix) const { return "char" + std::to_string(fileNumber) + suffix; }

GirlChoice girlForChoice(int selecChar) {
    switch (selecChar) {
    case 1: return {1, "Girl1"};
    case 2: return {3, "Girl3"};
    default: return {2, "Girl2"}; // 3, and anything the selection stage never stores
    }
}

GirlChoice selectedGirl() { return girlForChoice(Flags::selecChar.get()); }

} // namespace salon
