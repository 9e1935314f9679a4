// PNG files of read-back pictures: encoded in memory, then written durably through AtomicFile
// (a reader sees the old picture or the whole new one, never a part; a full disk leaves the old
// one and says so); read back whole into RGBA.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/render/Renderer.h"

namespace engine {

// The picture as the bytes of a PNG file.
bool encodePng(const Image& image, std::string& bytes, std::string& reason);
// Makes the folder if needed. False and the reason when the picture cannot be written; a
// file already at `path` is then left as it was (and so is anything at `path` that is not a
// regular file: that is refused).
bool writePngFile(const Image& image, const std::filesystem::path& path, std::string& reason);
// The picture in the file, or nothing (and the reason) when it is missing or does not decode.
std::optional<Image> readPngFile(const std::filesystem::path& path, std::string& reason);

} // namespace engine
