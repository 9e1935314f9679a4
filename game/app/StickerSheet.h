// The stickers a child puts on one picture of the book, before she keeps the decorated copy:
// which sticker, where (a fraction of the picture's width and height from its bottom-left, so the
// same sheet lays out on the small view and on the full-size picture alike) and how big. A tap on
// a placed sticker steps its size: bigger, then smaller, then back to where it started, so one
// gesture reaches every size without a pinch. The newest sticker is on top and is the one a touch
// finds first. No drawing here: the book scene shows a sheet and PictureBook keeps it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/base/Geometry.h"

namespace salon {

class StickerSheet {
public:
    // The tray's stickers, in the order the tray shows them.
    static constexpr std::array<const char*, 12> kPictures = {
        "book/stickers/heart.png",     "book/stickers/star.png",   "book/stickers/rainbow.png",
        "book/stickers/sparkle.png",   "book/stickers/crown.png",  "book/stickers/cat.png",
        "book/stickers/bunny.png",     "book/stickers/puppy.png",  "book/stickers/bear.png",
        "book/stickers/butterfly.png", "book/stickers/flower.png", "book/stickers/sun.png"};
    // A sticker's width at its first size, as a fraction of the picture's width.
    static constexpr float kWidthOfPicture = 0.22f;
    // The sizes a tap steps through, first to last and round again.
    static constexpr std::array<float, 3> kSizes = {1.0f, 1.5f, 0.65f};
    // The most stickers one picture takes (a tray tap past it puts none).
    static constexpr std::size_t kMostPlaced = 40;

    struct Placed {
        int sticker = 0; // index into kPictures
        engine::Vec2 at; // the centre, as fractions of the picture (0..1, y up)
        int size = 0;    // index into kSizes
    };

    // Puts a sticker on with its first size (`at` kept inside the picture); its index, or nothing
    // when `sticker` is not one of the tray's or the picture is full.
    std::optional<std::size_t> put(int sticker, engine::Vec2 at);
    // The topmost sticker whose square covers `at` (fractions of the picture); `aspect` is the
    // picture's height over its width, so a sticker's square is square on the picture.
    std::optional<std::size_t> stickerAt(engine::Vec2 at, float aspect) const;
    // Moves one to `at`, kept inside the picture.
    void move(std::size_t index, engine::Vec2 at);
    // The next size of the cycle; its scale.
    float stepSize(std::size_t index);
    void remove(std::size_t index);
    void clear() { m_placed.clear(); }

    const std::vector<Placed>& placed() const { return m_placed; }
    bool empty() const { return m_placed.empty(); }
    // A sticker's width as a fraction of the picture's width.
    static float widthOf(const Placed& placed);

private:
    std::vector<Placed> m_placed; // oldest (bottom) first
};

} // namespace salon
