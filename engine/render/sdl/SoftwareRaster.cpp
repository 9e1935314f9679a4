// The pixman drawing of quads (see SoftwareRaster.h).
#include "engine/render/sdl/SoftwareRaster.h"

#include <algorithm>
#include <cmath>

#include <pixman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace {
pixman_color_t colour16(int r, int g, int b, int a) {
    auto wide = [](int c) { return static_cast<std::uint16_t>(std::clamp(c, 0, 255) * 257); };
    return {wide(r), wide(g), wide(b), wide(a)};
}

// Rounds a product of two 0..255 values back to 0..255.
int times(int a, int b) {
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The quad's colour premultiplied, as one pixel word: its channels times its alpha, its alpha.
std::uint32_t tintWord(Color4B color) {
    return static_cast<std::uint32_t>(color.a) << 24 | static_cast<std::uint32_t>(times(color.r, color.a)) << 16 |
           static_cast<std::uint32_t>(times(color.g, color.a)) << 8 |
           static_cast<std::uint32_t>(times(color.b, color.a));
}

// The first pixel whose centre lies at or past the edge `at`.
int firstCentreFrom(float at) { return static_cast<int>(std::ceil(at - 0.5f)); }

bool near(double a, double b) { return std::fabs(a - b) < 1e-4; }

// The spans' helpers, inlined into their loops whatever the compiler would choose alone.
#define SALON_INLINE [[gnu::always_inline]] inline

struct Band {
    int x0, y0, x1, y1;
};

// The pixel rectangles, a band of rows each, that hold every pixel whose centre the parallelogram
// q0 q1 q3 q2 (what a turned quad samples) covers, within the box [x0, x1) x [y0, y1). A turned
// picture's box holds up to twice its pixels: composited band by band, the pixels outside (which
// sample nothing and stay as they are) are mostly left out, and every pixel inside is drawn
// exactly as the whole box drew it. One band when that would save little.
int turnedBands(const std::array<SoftwareRaster::Corner, 4>& q, int x0, int y0, int x1, int y1,
                std::array<Band, 16>& bands) {
    const int w = x1 - x0, h = y1 - y0;
    const double area = std::fabs((static_cast<double>(q[1].x) - q[0].x) * (static_cast<double>(q[2].y) - q[0].y) -
                                  (static_cast<double>(q[2].x) - q[0].x) * (static_cast<double>(q[1].y) - q[0].y));
    // A composite costs about as much as a few hundred pixels: bands only pay on larger quads
    // whose box is well over their area.
    constexpr int kRowsPerBand = 12;
    if (h < 2 * kRowsPerBand || static_cast<double>(w) * h < 1.3 * area || static_cast<double>(w) * h < 4096) {
        bands[0] = {x0, y0, x1, y1};
        return 1;
    }
    const int count = std::min(static_cast<int>(bands.size()), h / kRowsPerBand);
    const std::array<SoftwareRaster::Corner, 4> polygon{q[0], q[1], q[3], q[2]};
    int made = 0;
    for (int b = 0; b < count; ++b) {
        const int by0 = y0 + h * b / count, by1 = y0 + h * (b + 1) / count;
        // The quad's x extent over the band's pixel centres: its corners inside the band and
        // where its edges cross the first and last centre lines.
        const double top = by0 + 0.5, bottom = by1 - 0.5;
        double left = 1e30, right = -1e30;
        for (std::size_t i = 0; i < 4; ++i) {
            const SoftwareRaster::Corner& a = polygon[i];
            const SoftwareRaster::Corner& c = polygon[(i + 1) % 4];
            if (a.y >= top && a.y <= bottom) {
                left = std::min(left, static_cast<double>(a.x));
                right = std::max(right, static_cast<double>(a.x));
            }
            for (const double line : {top, bottom}) {
                if ((a.y - line) * (c.y - line) > 0 || a.y == c.y) continue;
                const double x = a.x + (c.x - a.x) * (line - a.y) / (c.y - a.y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue; // the quad passes between the band's centre lines: nothing
        // A pixel of margin either side: a centre on the very edge is drawn as the box drew it.
        const int bx0 = std::max(x0, firstCentreFrom(static_cast<float>(left)) - 1);
        const int bx1 = std::min(x1, firstCentreFrom(static_cast<float>(right)) + 1);
        if (bx1 > bx0) bands[static_cast<std::size_t>(made++)] = {bx0, by0, bx1, by1};
    }
    return made;
}

// The part of a picture a quad samples: its texels, rows `stride` pixels apart; opaque pictures'
// alpha bytes are not read.
struct SampledPicture {
    const std::uint32_t* bits;
    int stride, width, height;
    bool opaque;
};

// Each of the four 8-bit channels of `x` times `a` over 255, rounded as pixman rounds.
SALON_INLINE std::uint32_t timesEach(std::uint32_t x, std::uint32_t a) {
    std::uint32_t rb = (x & 0xff00ffu) * a + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    std::uint32_t ag = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
    ag = (ag + ((ag >> 8) & 0xff00ffu)) & 0xff00ff00u;
    return rb | ag;
}

// The four channels of x and y added, each saturated at 255.
SALON_INLINE std::uint32_t addEach(std::uint32_t x, std::uint32_t y) {
    std::uint32_t rb = (x & 0xff00ffu) + (y & 0xff00ffu);
    rb = (rb | (0x1000100u - ((rb >> 8) & 0xff00ffu))) & 0xff00ffu;
    std::uint32_t ag = ((x >> 8) & 0xff00ffu) + ((y >> 8) & 0xff00ffu);
    ag = (ag | (0x1000100u - ((ag >> 8) & 0xff00ffu))) & 0xff00ffu;
    return rb | ag << 8;
}

// The steps k in [low, high] (narrowed from what they were) for which at + k step lies in
// [from, to], in floating point; `across` is 1 / step.
void estimate(std::int64_t at, std::int64_t step, double across, std::int64_t from, std::int64_t to, double& low,
              double& high) {
    if (step == 0) {
        if (at < from || at > to) high = low - 2; // none
        return;
    }
    const double a = static_cast<double>(from - at) * across, b = static_cast<double>(to - at) * across;
    low = std::max(low, std::min(a, b));
    high = std::min(high, std::max(a, b));
}

// A premultiplied pixel of the picture times the quad's colour: `mode` 0 leaves it as it is, 1
// multiplies all four channels by the colour's alpha, 2 each by its own (the colour's channels
// times its alpha, its alpha), rounded as pixman's solid and component-alpha masks round.
template <int mode>
SALON_INLINE std::uint32_t modulated(std::uint32_t s, std::uint32_t alpha, std::uint32_t tint) {
    if constexpr (mode == 0) {
        (void)alpha, (void)tint;
        return s;
    } else if constexpr (mode == 1) {
        (void)tint;
        return timesEach(s, alpha);
    } else {
        (void)alpha;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t t = ((s >> shift) & 0xffu) * ((tint >> shift) & 0xffu) + 128u;
            out |= ((t + (t >> 8)) >> 8) << shift;
        }
        return out;
    }
}

// The texel under the fixed-point place (u, v): (p - 1) >> 16 in each, which the span's bounds
// keep inside the picture.
// Places step as pixman's 32-bit ones do, without overflow (a step past the span's last pixel may
// leave the range: it is never read).
SALON_INLINE std::int32_t texelOf(std::uint32_t place) { return static_cast<std::int32_t>(place - 1) >> 16; }

template <bool opaque>
SALON_INLINE std::uint32_t texelAt(const SampledPicture& picture, std::uint32_t u, std::uint32_t v) {
    const std::uint32_t s = picture.bits[static_cast<std::ptrdiff_t>(texelOf(v)) * picture.stride + texelOf(u)];
    return opaque ? s | 0xff000000u : s;
}

// One pixel of the span: the texel s times the colour, OVER or added to *out.
template <int mode, bool additive>
SALON_INLINE void blendPixel(std::uint32_t* out, std::uint32_t s, std::uint32_t alpha, std::uint32_t tint) {
    s = modulated<mode>(s, alpha, tint);
    if (s == 0) return;
    if constexpr (additive) {
        *out = addEach(*out, s);
    } else {
        const std::uint32_t a = s >> 24;
        *out = a == 255 ? s : addEach(timesEach(*out, 255 - a), s);
    }
}

#if defined(__SSE2__)
// Four pixels' channels, 16 bits each, times 16-bit factors over 255, rounded as pixman's SSE2
// code (and its plain C, to the same results) rounds: (x y + 128) 257 >> 16.
SALON_INLINE __m128i timesWide(__m128i x, __m128i y) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(0x101));
}

// Four texels times the colour (`factors`: its alpha in every channel, or the tint's channels,
// widened to 16 bits), OVER or added to the four pixels at out.
template <int mode, bool additive>
SALON_INLINE void blendFour(std::uint32_t* out, __m128i s, __m128i factors) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (mode != 0) {
        s = _mm_packus_epi16(timesWide(_mm_unpacklo_epi8(s, zero), factors),
                             timesWide(_mm_unpackhi_epi8(s, zero), factors));
    } else {
        (void)factors;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) return; // nothing to add
    auto* at = reinterpret_cast<__m128i*>(out);
    if constexpr (additive) {
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), s));
    } else {
        const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xff000000u));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), alphaBits)) == 0xffff) {
            _mm_storeu_si128(at, s); // all four opaque: they cover what is behind
            return;
        }
        // What is behind keeps 255 - alpha of itself: each pixel's alpha in its four channels.
        const __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
        const __m128i keepLo = _mm_shufflelo_epi16(_mm_shufflehi_epi16(lo, 0xff), 0xff);
        const __m128i keepHi = _mm_shufflelo_epi16(_mm_shufflehi_epi16(hi, 0xff), 0xff);
        const __m128i full = _mm_set1_epi16(0xff);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i dLo = timesWide(_mm_unpacklo_epi8(d, zero), _mm_xor_si128(keepLo, full));
        const __m128i dHi = timesWide(_mm_unpackhi_epi8(d, zero), _mm_xor_si128(keepHi, full));
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_packus_epi16(dLo, dHi), s));
    }
}
#endif

#if defined(__SSE2__)
// `count` pixels from `out` take the texels from `texels` on, one each.
template <int mode, bool additive, bool opaque>
void blendRun(std::uint32_t* out, std::int64_t count, const std::uint32_t* texels, __m128i factors, std::uint32_t alpha,
              std::uint32_t tint) {
    const __m128i fill = _mm_set1_epi32(opaque ? static_cast<int>(0xff000000u) : 0);
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4)
        blendFour<mode, additive>(
            out + i, _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i)), fill), factors);
    for (; i < count; ++i)
        blendPixel<mode, additive>(out + i, opaque ? texels[i] | 0xff000000u : texels[i], alpha, tint);
}

// A step along a row within 1/64 of a texel of one texel, and under 1/16 of a texel across
// rows: runs of texels as they lie are long enough to pay for finding them.
constexpr std::int64_t kNearlyOneTexel = 1024, kNearlyFlat = 4096;
#endif

// One row's span: `count` pixels from `out`, the texel of the first at (u, v) in 16.16, one
// pixel on at (u + du, v + dv).
// (The picture comes by value: the pixels written cannot then be its fields, which stay in
// registers.)
template <int mode, bool additive, bool opaque, bool vector>
void blendSpan(std::uint32_t* out, std::int64_t count, SampledPicture picture, std::int64_t u64, std::int64_t v64,
               std::int64_t du64, std::int64_t dv64, std::uint32_t alpha, std::uint32_t tint) {
    // Every place of the span fits pixman's 32 bits (the caller checked the box's corners).
    auto u = static_cast<std::uint32_t>(u64), v = static_cast<std::uint32_t>(v64);
    const auto du = static_cast<std::uint32_t>(du64), dv = static_cast<std::uint32_t>(dv64);
    std::int64_t i = 0;
#if defined(__SSE2__)
    if constexpr (vector) {
        // The alpha's or the tint's factors a channel: the tint's channels in the pixels' order.
        const __m128i zero = _mm_setzero_si128();
        const __m128i factors = mode == 1 ? _mm_set1_epi16(static_cast<short>(alpha))
                                          : _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint)), zero);
        const std::int64_t across = du64 - 65536; // how far a step along the row is from one texel
        if (dv64 != 0 && across >= -kNearlyOneTexel && across <= kNearlyOneTexel && dv64 >= -kNearlyFlat &&
            dv64 <= kNearlyFlat) {
            // A picture turned by a degree or so at about its size: the row's texels run along
            // one texel row, one texel a pixel, for many pixels at a time. Each such run is
            // blended from the texels as they lie, four at a time, with no gathering.
            std::int64_t placeU = u64, placeV = v64;
            while (i < count) {
                const std::int64_t row = (placeV - 1) >> 16, column = (placeU - 1) >> 16;
                std::int64_t run = count - i;
                // The steps until the texel row changes
                if (dv64 > 0) run = std::min(run, (((row + 1) << 16) + 1 - placeV + dv64 - 1) / dv64);
                else run = std::min(run, (placeV - 1 - (row << 16)) / -dv64 + 1);
                // and until a step's texel is not the next one.
                const std::int64_t fraction = (placeU - 1) & 0xffff;
                if (across > 0) run = std::min(run, (65536 - fraction + across - 1) / across);
                else if (across < 0) run = std::min(run, fraction / -across + 1);
                blendRun<mode, additive, opaque>(
                    out + i, run, picture.bits + static_cast<std::ptrdiff_t>(row) * picture.stride + column, factors,
                    alpha, tint);
                i += run;
                placeU += run * du64;
                placeV += run * dv64;
            }
            return;
        }
        if (dv == 0) {
            // An upright row: one row of texels.
            const std::uint32_t* row = picture.bits + static_cast<std::ptrdiff_t>(texelOf(v)) * picture.stride;
            const std::uint32_t fill = opaque ? 0xff000000u : 0u;
            for (; i + 4 <= count; i += 4) {
                const __m128i s = _mm_set_epi32(static_cast<int>(row[texelOf(u + 3 * du)] | fill),
                                                static_cast<int>(row[texelOf(u + 2 * du)] | fill),
                                                static_cast<int>(row[texelOf(u + du)] | fill),
                                                static_cast<int>(row[texelOf(u)] | fill));
                blendFour<mode, additive>(out + i, s, factors);
                u += 4 * du;
            }
        } else if (picture.width < 32768 && picture.height < 32768 && picture.stride < 32768) {
            // A turned row: four places at once, each texel's index (row times stride plus
            // column) from one multiply-add of 16-bit halves (both are under 32768 in the span).
            const auto lane = [](std::uint32_t place) { return static_cast<int>(place - 1); };
            __m128i us = _mm_setr_epi32(lane(u), lane(u + du), lane(u + 2 * du), lane(u + 3 * du));
            __m128i vs = _mm_setr_epi32(lane(v), lane(v + dv), lane(v + 2 * dv), lane(v + 3 * dv));
            const __m128i stepU = _mm_set1_epi32(static_cast<int>(4 * du));
            const __m128i stepV = _mm_set1_epi32(static_cast<int>(4 * dv));
            const __m128i weights = _mm_set1_epi32(1 | picture.stride << 16);
            const std::uint32_t fill = opaque ? 0xff000000u : 0u;
            const std::uint32_t* bits = picture.bits;
            for (; i + 4 <= count; i += 4) {
                const __m128i texels = _mm_or_si128(_mm_srai_epi32(us, 16), _mm_slli_epi32(_mm_srai_epi32(vs, 16), 16));
                alignas(16) std::int32_t index[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_madd_epi16(texels, weights));
                const __m128i s = _mm_set_epi32(
                    static_cast<int>(bits[index[3]] | fill), static_cast<int>(bits[index[2]] | fill),
                    static_cast<int>(bits[index[1]] | fill), static_cast<int>(bits[index[0]] | fill));
                blendFour<mode, additive>(out + i, s, factors);
                us = _mm_add_epi32(us, stepU);
                vs = _mm_add_epi32(vs, stepV);
            }
            u += static_cast<std::uint32_t>(i) * du;
            v += static_cast<std::uint32_t>(i) * dv;
        } else {
            for (; i + 4 <= count; i += 4) {
                const __m128i s = _mm_set_epi32(static_cast<int>(texelAt<opaque>(picture, u + 3 * du, v + 3 * dv)),
                                                static_cast<int>(texelAt<opaque>(picture, u + 2 * du, v + 2 * dv)),
                                                static_cast<int>(texelAt<opaque>(picture, u + du, v + dv)),
                                                static_cast<int>(texelAt<opaque>(picture, u, v)));
                blendFour<mode, additive>(out + i, s, factors);
                u += 4 * du;
                v += 4 * dv;
            }
        }
        if (i < count) {
            // The last one to three pixels, four at a time too (through a copy, the lanes past
            // the span transparent): the spans of small sprites are short.
            alignas(16) std::uint32_t texels[4] = {0, 0, 0, 0}, pixels[4] = {0, 0, 0, 0};
            const auto left = static_cast<int>(count - i);
            for (int k = 0; k < left; ++k) {
                const auto step = static_cast<std::uint32_t>(k);
                texels[k] = texelAt<opaque>(picture, u + step * du, v + step * dv);
                pixels[k] = out[i + k];
            }
            blendFour<mode, additive>(pixels, _mm_load_si128(reinterpret_cast<const __m128i*>(texels)), factors);
            for (int k = 0; k < left; ++k) out[i + k] = pixels[k];
            return;
        }
    }
#else
    (void)vector; // no vector code here: every span is plain C
#endif
    for (; i < count; ++i, u += du, v += dv)
        blendPixel<mode, additive>(out + i, texelAt<opaque>(picture, u, v), alpha, tint);
}

using SpanFunction = void (*)(std::uint32_t*, std::int64_t, SampledPicture, std::int64_t, std::int64_t, std::int64_t,
                              std::int64_t, std::uint32_t, std::uint32_t);

template <int mode, bool vector>
SpanFunction spanFor(bool additive, bool opaque) {
    if (additive) return opaque ? blendSpan<mode, true, true, vector> : blendSpan<mode, true, false, vector>;
    return opaque ? blendSpan<mode, false, true, vector> : blendSpan<mode, false, false, vector>;
}

template <bool vector>
SpanFunction spanFor(int mode, bool additive, bool opaque) {
    return mode == 0   ? spanFor<0, vector>(additive, opaque)
           : mode == 1 ? spanFor<1, vector>(additive, opaque)
                       : spanFor<2, vector>(additive, opaque);
}

#if defined(__SSE2__)
// The texels of an upright row, `count` from the place u on (a step du apart) in the texel
// row under v, times the colour: premultiplied pixels ready to blend.
void sampleRow(std::uint32_t* out, std::int64_t count, const SampledPicture& picture, std::int64_t u, std::int64_t v,
               std::int64_t du, int mode, std::uint32_t alpha, std::uint32_t tint) {
    const std::uint32_t* row = picture.bits + static_cast<std::ptrdiff_t>((v - 1) >> 16) * picture.stride;
    const std::uint32_t fill = picture.opaque ? 0xff000000u : 0u;
    for (std::int64_t k = 0; k < count; ++k, u += du) {
        const std::uint32_t texel = row[(u - 1) >> 16] | fill;
        out[k] = mode == 0 ? texel : mode == 1 ? modulated<1>(texel, alpha, tint) : modulated<2>(texel, alpha, tint);
    }
}
#endif

// Draws the picture through `map` (output pixel centres to texels, as pixman's transform) over
// the box, OVER or ADD, as pixman's nearest sampling with no repeat draws it: the pixels whose
// centre maps outside the picture stay as they are, the rest take the texel under it, times the
// colour. False, having drawn nothing, when pixman's own arithmetic would leave its 32-bit range.
bool drawSampled(std::uint32_t* pixels, int stride, Band box, const SampledPicture& picture,
                 const pixman_transform_t& map, Color4B color, bool additive, bool vector,
                 std::vector<std::uint32_t>* rows) {
    // Where each row starts, by pixman's own transform of a pixel centre; along the row the
    // place moves by the matrix's first column, as in pixman's fetchers.
    auto startOf = [&](int x, int y, pixman_vector_t& at) {
        at.vector[0] = pixman_int_to_fixed(x) + pixman_fixed_1 / 2;
        at.vector[1] = pixman_int_to_fixed(y) + pixman_fixed_1 / 2;
        at.vector[2] = pixman_fixed_1;
        return pixman_transform_point_3d(&map, &at) != 0;
    };
    pixman_vector_t corner;
    for (const int y : {box.y0, box.y1 - 1})
        for (const int x : {box.x0, box.x1 - 1})
            if (!startOf(x, y, corner)) return false;
    const std::int64_t du = map.matrix[0][0], dv = map.matrix[1][0];
    const bool white = color.r == 255 && color.g == 255 && color.b == 255;
    const int mode = white ? (color.a == 255 ? 0 : 1) : 2;
    const bool opaque = picture.opaque;
    const SpanFunction span = vector ? spanFor<true>(mode, additive, opaque) : spanFor<false>(mode, additive, opaque);
    const std::uint32_t alpha = color.a;
    const std::uint32_t tint = tintWord(color);
    const std::int64_t highU = static_cast<std::int64_t>(picture.width) << 16;
    const std::int64_t highV = static_cast<std::int64_t>(picture.height) << 16;
    // pixman's transform of a point is exact in the point (its one rounding does not depend on
    // it), so a row starts where the row above started plus the matrix's second column.
    pixman_vector_t at;
    startOf(box.x0, box.y0, at);
    std::int64_t rowU = at.vector[0], rowV = at.vector[1];
    const std::int64_t downU = map.matrix[0][1], downV = map.matrix[1][1];
    const std::int64_t count = box.x1 - box.x0;
    const double acrossU = du != 0 ? 1.0 / static_cast<double>(du) : 0;
    const double acrossV = dv != 0 ? 1.0 / static_cast<double>(dv) : 0;
#if defined(__SSE2__)
    // An upright picture drawn at least twice as tall as its texels repeats each row of them.
    const bool repeatRows = vector && rows && downU == 0 && dv == 0 && downV > 0 && downV <= 32768;
    std::int64_t keptRow = -1, keptFirst = 0, keptLength = 0;
#else
    (void)rows;   // without vector code, every row is sampled as it comes
#endif
    for (int y = box.y0; y < box.y1; ++y, rowU += downU, rowV += downV) {
        const std::int64_t u = rowU, v = rowV;
        auto inside = [&](std::int64_t k) {
            const std::int64_t pu = u + k * du, pv = v + k * dv;
            return pu >= 1 && pu <= highU && pv >= 1 && pv <= highV;
        };
        // The span's ends, estimated in floating point (no division a row), then made exact
        // against the integer test: the pixels inside are one run, and the estimate is off by
        // a rounding at most.
        double low = 0, high = static_cast<double>(count - 1);
        estimate(u, du, acrossU, 1, highU, low, high);
        estimate(v, dv, acrossV, 1, highV, low, high);
        if (low > high + 1 || low > static_cast<double>(count) || high < -1) continue;
        std::int64_t first = std::clamp(static_cast<std::int64_t>(std::ceil(low)), std::int64_t{0}, count - 1);
        std::int64_t last = std::clamp(static_cast<std::int64_t>(std::floor(high)), std::int64_t{0}, count - 1);
        while (first <= last && !inside(first)) ++first;
        while (first > 0 && inside(first - 1)) --first;
        while (last >= first && !inside(last)) --last;
        while (last < count - 1 && inside(last + 1)) ++last;
        if (last < first || !inside(first)) continue;
#if defined(__SSE2__)
        if (repeatRows) {
            // Upright: every row with the same texel row samples the same texels. They are
            // gathered (times the colour) once, then blended as they lie for each such row.
            const std::int64_t texelRow = (v - 1) >> 16, length = last - first + 1;
            if (texelRow != keptRow || first != keptFirst || length != keptLength) {
                rows->resize(static_cast<std::size_t>(length));
                sampleRow(rows->data(), length, picture, u + first * du, v, du, mode, alpha, tint);
                keptRow = texelRow;
                keptFirst = first;
                keptLength = length;
            }
            std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * stride + box.x0 + first;
            if (additive) blendRun<0, true, false>(out, length, rows->data(), _mm_setzero_si128(), 255, 0);
            else blendRun<0, false, false>(out, length, rows->data(), _mm_setzero_si128(), 255, 0);
            continue;
        }
#endif
        span(pixels + static_cast<std::ptrdiff_t>(y) * stride + box.x0 + first, last - first + 1, picture,
             u + first * du, v + first * dv, du, dv, alpha, tint);
    }
    return true;
}
} // namespace

SoftwareRaster::~SoftwareRaster() {
    end();
    for (Tinted& tint : m_tints) releaseTint(tint);
    if (m_white) pixman_image_unref(m_white);
    for (pixman_image_t* mask : m_alphaMasks)
        if (mask) pixman_image_unref(mask);
}

pixman_image_t* SoftwareRaster::makePicture(void* pixels, int width, int height, int pitch, bool opaque) {
    return pixman_image_create_bits(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width, height,
                                    static_cast<std::uint32_t*>(pixels), pitch);
}

void SoftwareRaster::releasePicture(pixman_image_t* picture) {
    if (picture) pixman_image_unref(picture);
}

void SoftwareRaster::begin(void* pixels, int width, int height, int pitch) {
    end();
    m_width = width;
    m_height = height;
    m_pixels = static_cast<std::uint32_t*>(pixels);
    m_pitch = pitch;
    m_target = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, m_pixels, pitch);
    const pixman_color_t black = colour16(0, 0, 0, 255);
    const pixman_box32_t all{0, 0, width, height};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, m_target, &black, 1, &all);
}

void SoftwareRaster::end() {
    if (m_target) pixman_image_unref(m_target);
    m_target = nullptr;
    m_pixels = nullptr;
}

pixman_image_t* SoftwareRaster::tintedPicture(pixman_image_t* picture, Color4B color) {
    ++m_draws;
    auto found = std::find_if(m_tints.begin(), m_tints.end(),
                              [&](const Tinted& t) { return t.of == picture && t.color == color; });
    if (found == m_tints.end()) {
        // Seen once: only noted. A tint that changes every frame (a colour fading) would
        // otherwise tint the whole picture each frame.
        if (m_tints.size() >= kMostTints) dropOldestTint(false);
        pixman_image_ref(picture); // held: no other picture gets this address while it is noted
        m_tints.push_back({picture, color, {}, nullptr, m_draws});
        return nullptr;
    }
    found->lastUse = m_draws;
    if (found->image) return found->image;
    const int width = pixman_image_get_width(picture), height = pixman_image_get_height(picture);
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > kTintBytes) return nullptr;
    while (m_tintBytes + bytes > kTintBytes && dropOldestTint(true)) {}
    const bool opaque = pixman_image_get_format(picture) == PIXMAN_x8r8g8b8;
    const int stride = pixman_image_get_stride(picture) / 4;
    const std::uint32_t* in = pixman_image_get_data(picture);
    // The same products the two composites make (and the raster's own spans): each channel
    // times the tint's (the colour times its alpha), the alpha times the tint's alpha.
    const std::uint32_t tint = tintWord(color);
    const std::uint32_t fill = opaque ? 0xff000000u : 0u;
    found->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint32_t* out = found->pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = in + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) *out++ = modulated<2>(row[x] | fill, 0, tint);
    }
    found->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, found->pixels.data(), width * 4);
    m_tintBytes += bytes;
    return found->image;
}

bool SoftwareRaster::dropOldestTint(bool madeOnly) {
    auto oldest = m_tints.end();
    for (auto it = m_tints.begin(); it != m_tints.end(); ++it)
        if ((!madeOnly || it->image) && (oldest == m_tints.end() || it->lastUse < oldest->lastUse)) oldest = it;
    if (oldest == m_tints.end()) return false;
    releaseTint(*oldest);
    m_tints.erase(oldest);
    return true;
}

void SoftwareRaster::releaseTint(Tinted& tint) {
    if (tint.image) {
        pixman_image_unref(tint.image);
        m_tintBytes -= tint.pixels.size() * 4;
    }
    pixman_image_unref(tint.of);
    tint.image = nullptr;
}

pixman_image_t* SoftwareRaster::alphaMask(std::uint8_t alpha) {
    pixman_image_t*& mask = m_alphaMasks[alpha];
    if (!mask) {
        const pixman_color_t colour = colour16(0, 0, 0, alpha);
        mask = pixman_image_create_solid_fill(&colour);
    }
    return mask;
}

void SoftwareRaster::draw(const std::array<Corner, 4>& c, pixman_image_t* picture, Color4B color, bool additive) {
    if (!m_target || color.a == 0) return;
    // The pixels whose centres the quad's bounding box holds.
    float left = c[0].x, right = c[0].x, top = c[0].y, bottom = c[0].y;
    for (const Corner& corner : c) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    // An upright rectangle goes to whole pixels the way SDL's software renderer places it (its
    // corner and its size each cut to whole pixels), so pictures land where they always have.
    std::array<Corner, 4> placed = c;
    const bool upright = c[0].y == c[1].y && c[2].y == c[3].y && c[0].x == c[2].x && c[1].x == c[3].x;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (upright) {
        x0 = static_cast<int>(left);
        y0 = static_cast<int>(top);
        x1 = x0 + static_cast<int>(right - left);
        y1 = y0 + static_cast<int>(bottom - top);
        for (Corner& corner : placed) {
            corner.x = corner.x == left ? static_cast<float>(x0) : static_cast<float>(x1);
            corner.y = corner.y == top ? static_cast<float>(y0) : static_cast<float>(y1);
        }
    } else {
        x0 = firstCentreFrom(left);
        x1 = firstCentreFrom(right);
        y0 = firstCentreFrom(top);
        y1 = firstCentreFrom(bottom);
    }
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(m_width, x1);
    y1 = std::min(m_height, y1);
    if (x1 <= x0 || y1 <= y0) return;

    // The affine map from output pixels to texels, from three corners: bottom-left (0),
    // bottom-right (1) and top-left (2).
    const std::array<Corner, 4>& q = placed;
    const double e1x = q[1].x - q[0].x, e1y = q[1].y - q[0].y, e2x = q[2].x - q[0].x, e2y = q[2].y - q[0].y;
    const double det = e1x * e2y - e2x * e1y;
    if (std::fabs(det) < 1e-9) return;

    // The picture's part the quad shows: outside it a sample is transparent, so pixels of the
    // bounding box outside a turned quad draw nothing, whatever the rest of the picture holds.
    pixman_image_t* source = picture;
    int subX = 0, subY = 0, subWidth = 1, subHeight = 1;
    bool subImage = false;
    if (picture) {
        const int width = pixman_image_get_width(picture), height = pixman_image_get_height(picture);
        float u0 = c[0].u, u1 = c[0].u, v0 = c[0].v, v1 = c[0].v;
        for (const Corner& corner : c) {
            u0 = std::min(u0, corner.u);
            u1 = std::max(u1, corner.u);
            v0 = std::min(v0, corner.v);
            v1 = std::max(v1, corner.v);
        }
        subX = std::clamp(static_cast<int>(std::floor(u0 + 1e-3f)), 0, width);
        subY = std::clamp(static_cast<int>(std::floor(v0 + 1e-3f)), 0, height);
        const int subRight = std::clamp(static_cast<int>(std::ceil(u1 - 1e-3f)), 0, width);
        const int subBottom = std::clamp(static_cast<int>(std::ceil(v1 - 1e-3f)), 0, height);
        if (subRight <= subX || subBottom <= subY) return;
        subWidth = subRight - subX;
        subHeight = subBottom - subY;
        subImage = subX > 0 || subY > 0 || subRight < width || subBottom < height;
    }
    const double f1x = q[1].u - q[0].u, f1y = q[1].v - q[0].v, f2x = q[2].u - q[0].u, f2y = q[2].v - q[0].v;
    const double m00 = (f1x * e2y - f2x * e1y) / det, m01 = (f2x * e1x - f1x * e2x) / det;
    const double m10 = (f1y * e2y - f2y * e1y) / det, m11 = (f2y * e1x - f1y * e2x) / det;
    const double tx = q[0].u - subX - (m00 * q[0].x + m01 * q[0].y);
    const double ty = q[0].v - subY - (m10 * q[0].x + m11 * q[0].y);
    // pixman's transform holds 16.16 fixed-point numbers: a quad squeezed so thin that its map
    // leaves that range (a picture scaled to almost nothing) covers no visible texel anyway.
    constexpr double kFixedRange = 32000.0;
    for (const double value : {m00, m01, m10, m11, tx, ty})
        if (!std::isfinite(value) || std::fabs(value) > kFixedRange) return;
    // A copy at the picture's own size by whole pixels needs no transform: pixman's plain
    // (and fastest) paths take it.
    const bool shifted = near(m00, 1) && near(m11, 1) && near(m01, 0) && near(m10, 0) && near(tx, std::round(tx)) &&
                         near(ty, std::round(ty));
    pixman_transform_t transform;
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(m00);
    transform.matrix[0][1] = pixman_double_to_fixed(m01);
    transform.matrix[0][2] = pixman_double_to_fixed(tx);
    transform.matrix[1][0] = pixman_double_to_fixed(m10);
    transform.matrix[1][1] = pixman_double_to_fixed(m11);
    transform.matrix[1][2] = pixman_double_to_fixed(ty);

    const bool white = color.r == 255 && color.g == 255 && color.b == 255;
    // A turned picture, and a small upright one faded, tinted or added, are sampled here, pixel
    // for pixel as pixman samples: pixman's general affine path costs several times as much a
    // pixel, and each composite's set-up (about a microsecond) outweighs a small sprite's
    // pixels. Upright pictures drawn plainly, and larger upright ones whatever their colour
    // (a tint kept tinted), stay with pixman's vectorised copies and scaled blits, quicker there.
    constexpr double kSmallUpright = 4096;
    const bool plain = white && color.a == 255 && !additive;
    // An upright picture drawn twice as tall or more: each row of texels is gathered once.
    // (Only where the spans are vectorised: without, pixman's own blits are as quick.)
#if defined(__SSE2__)
    const bool tall = upright && m_vectorSpans && std::fabs(m11) <= 0.5;
#else
    const bool tall = false;
#endif
    if (picture && m_ownSampling &&
        (!upright || tall || (!plain && static_cast<double>(x1 - x0) * (y1 - y0) < kSmallUpright))) {
        pixman_transform_t map = transform;
        if (shifted) {
            pixman_transform_init_translate(&map, pixman_int_to_fixed(std::lround(tx)),
                                            pixman_int_to_fixed(std::lround(ty)));
        }
        const int stride = pixman_image_get_stride(picture) / 4;
        const SampledPicture part{pixman_image_get_data(picture) + static_cast<std::ptrdiff_t>(subY) * stride + subX,
                                  stride, subWidth, subHeight, pixman_image_get_format(picture) == PIXMAN_x8r8g8b8};
        if (drawSampled(m_pixels, m_pitch / 4, {x0, y0, x1, y1}, part, map, color, additive, m_vectorSpans,
                        &m_rowTexels))
            return;
    }
    if (subImage) {
        const int stride = pixman_image_get_stride(picture);
        std::uint32_t* bits = pixman_image_get_data(picture) + static_cast<std::ptrdiff_t>(subY) * (stride / 4) + subX;
        source = pixman_image_create_bits(pixman_image_get_format(picture), subWidth, subHeight, bits, stride);
    }
    const pixman_op_t op = additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    std::array<Band, 16> bands;
    bands[0] = {x0, y0, x1, y1};
    int bandCount = 1;
    if (!upright && m_turnedBands) {
        // What is drawn is the pixels whose centres map into the sampled texels: the picture's
        // part (whole texels, so a little more than the quad when its texels are cut) or the
        // white pixel's one texel. Their parallelogram, mapped back to the output:
        const double sw = picture ? subWidth : 1.0;
        const double sh = picture ? subHeight : 1.0;
        const double inverse = m00 * m11 - m01 * m10;
        auto back = [&](double u, double v) {
            const double du = u - tx, dv = v - ty;
            return Corner{static_cast<float>((m11 * du - m01 * dv) / inverse),
                          static_cast<float>((m00 * dv - m10 * du) / inverse), 0, 0};
        };
        if (std::fabs(inverse) > 1e-12) {
            const std::array<Corner, 4> sampled{back(0, sh), back(sw, sh), back(0, 0), back(sw, 0)};
            bandCount = turnedBands(sampled, x0, y0, x1, y1, bands);
        }
    }
    // Every composite of the quad, one per band: `source` at the band's pixels.
    auto composite = [&](pixman_op_t how, pixman_image_t* src, pixman_image_t* mask, int sourceDx, int sourceDy) {
        for (int b = 0; b < bandCount; ++b) {
            const Band& band = bands[static_cast<std::size_t>(b)];
            pixman_image_composite32(how, src, mask, m_target, band.x0 + sourceDx, band.y0 + sourceDy, band.x0, band.y0,
                                     band.x0, band.y0, band.x1 - band.x0, band.y1 - band.y0);
        }
    };
    if (!picture) {
        // A plain colour: a solid source, shaped by the 1 x 1 white mask unless it is an
        // upright rectangle (then its bounding box is its shape).
        const pixman_color_t colour = colour16(times(color.r, color.a), times(color.g, color.a),
                                               times(color.b, color.a), color.a);
        pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
        pixman_image_t* shape = nullptr;
        if (!upright) {
            if (!m_white) {
                static std::uint32_t whitePixel = 0xffffffffu;
                m_white = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &whitePixel, 4);
            }
            pixman_image_set_transform(m_white, &transform);
            pixman_image_set_filter(m_white, PIXMAN_FILTER_NEAREST, nullptr, 0);
            shape = m_white;
        }
        if (shape) {
            // The shape mask is sampled at the pixel's own place; the solid source anywhere.
            for (int b = 0; b < bandCount; ++b) {
                const Band& band = bands[static_cast<std::size_t>(b)];
                pixman_image_composite32(op, solid, shape, m_target, 0, 0, band.x0, band.y0, band.x0, band.y0,
                                         band.x1 - band.x0, band.y1 - band.y0);
            }
        } else {
            pixman_image_composite32(op, solid, nullptr, m_target, 0, 0, 0, 0, x0, y0, x1 - x0, y1 - y0);
        }
        pixman_image_unref(solid);
        return;
    }

    // The source is sampled at the pixel's own place (through the transform), or shifted by
    // whole pixels when there is none.
    int sourceDx = 0, sourceDy = 0;
    if (shifted) {
        pixman_image_set_transform(source, nullptr);
        sourceDx = static_cast<int>(std::lround(tx));
        sourceDy = static_cast<int>(std::lround(ty));
    } else {
        pixman_image_set_transform(source, &transform);
        pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    // The masks are solid: where they are sampled does not matter.
    if (white) {
        composite(op, source, color.a == 255 ? nullptr : alphaMask(color.a), sourceDx, sourceDy);
    } else {
        // A tint: the colour multiplies each channel. Over: what is behind keeps
        // (1 - alpha) of itself, then the tinted picture is added; additive: only the adding.
        // A picture drawn with the same tint again is tinted once, kept, and drawn like any
        // other picture: one composite instead of two of pixman's slowest.
        // (Not for a large picture mostly not shown: a sheet of many pictures.)
        const double shown = static_cast<double>(pixman_image_get_width(source)) * pixman_image_get_height(source);
        const double whole = static_cast<double>(pixman_image_get_width(picture)) * pixman_image_get_height(picture);
        const bool keepTint = m_tintCache && (whole <= 4 * shown || whole <= 65536);
        if (pixman_image_t* tinted = keepTint ? tintedPicture(picture, color) : nullptr) {
            pixman_image_t* tintedSource = tinted;
            if (subImage) {
                const int stride = pixman_image_get_stride(tinted);
                std::uint32_t* bits = pixman_image_get_data(tinted) + static_cast<std::ptrdiff_t>(subY) * (stride / 4) +
                                      subX;
                tintedSource = pixman_image_create_bits(PIXMAN_a8r8g8b8, pixman_image_get_width(source),
                                                        pixman_image_get_height(source), bits, stride);
            }
            if (!shifted) {
                pixman_image_set_transform(tintedSource, &transform);
                pixman_image_set_filter(tintedSource, PIXMAN_FILTER_NEAREST, nullptr, 0);
            }
            composite(op, tintedSource, nullptr, sourceDx, sourceDy);
            if (subImage) pixman_image_unref(tintedSource);
            else pixman_image_set_transform(tintedSource, nullptr);
            if (subImage) pixman_image_unref(source);
            else pixman_image_set_transform(source, nullptr);
            return;
        }
        if (!additive)
            composite(PIXMAN_OP_OUT_REVERSE, source, color.a == 255 ? nullptr : alphaMask(color.a), sourceDx, sourceDy);
        const pixman_color_t tint = colour16(times(color.r, color.a), times(color.g, color.a), times(color.b, color.a),
                                             color.a);
        pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
        pixman_image_set_component_alpha(mask, 1);
        composite(PIXMAN_OP_ADD, source, mask, sourceDx, sourceDy);
        pixman_image_unref(mask);
    }
    if (subImage) pixman_image_unref(source);
    else pixman_image_set_transform(source, nullptr);
}

} // namespace engine
