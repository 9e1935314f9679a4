// The stickers put on one picture.
#include "game/app/StickerSheet.h"

#include <algorithm>
#include <cmath>

namespace salon {
namespace {
// Vector order is stacking order: put appends on top, stickerAt searches from the back, and moving
// or resizing keeps the order. Centres are clamped to 0..1 here, though a sticker's edges may
// overhang the picture.
engine::Vec2 inside(engine::Vec2 at) { return {std::clamp(at.x, 0.0f, 1.0f), std::clamp(at.y, 0.0f, 1.0f)}; }
} // namespace

std::optional<std::size_t> StickerSheet::put(int sticker, engine::Vec2 at) {
    if (sticker < 0 || sticker >= static_cast<int>(kPictures.size()) || m_placed.size() >= kMostPlaced)
        return std::nullopt;
    m_placed.push_back({sticker, inside(at), 0});
    return m_placed.size() - 1;
}

float StickerSheet::widthOf(const Placed& placed) {
    // Placed can be filled in by callers, so an out-of-range size is clamped before it indexes the
    // table.
    const std::size_t size = static_cast<std::size_t>(std::clamp(placed.size, 0, static_cast<int>(kSizes.size()) - 1));
    return kWidthOfPicture * kSizes[size];
}

std::optional<std::size_t> StickerSheet::stickerAt(engine::Vec2 at, float aspect) const {
    if (aspect <= 0) return std::nullopt;
    // The test precedes the decrement, so the unsigned index handles an empty sheet and still
    // reaches 0.
    for (std::size_t i = m_placed.size(); i-- > 0;) {
        const Placed& placed = m_placed[i];
        // With aspect 1.5, a first-size sticker reaches 0.11 sideways but about 0.073 vertically.
        const float half = widthOf(placed) / 2;
        // Heights are fractions of the picture's height: a square of the picture is `aspect` times
        // shorter in them.
        if (std::abs(at.x - placed.at.x) <= half && std::abs(at.y - placed.at.y) * aspect <= half) return i;
    }
    return std::nullopt;
}

void StickerSheet::move(std::size_t index, engine::Vec2 at) {
    if (index < m_placed.size()) m_placed[index].at = inside(at);
}

float StickerSheet::stepSize(std::size_t index) {
    if (index >= m_placed.size()) return 0;
    Placed& placed = m_placed[index];
    placed.size = (placed.size + 1) % static_cast<int>(kSizes.size());
    return kSizes[static_cast<std::size_t>(placed.size)];
}

// Later stickers shift down one, so indices obtained earlier may go stale.
void StickerSheet::remove(std::size_t index) {
    if (index < m_placed.size()) m_placed.erase(m_placed.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace salon
