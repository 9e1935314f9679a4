// PNG files of read-back pictures: written through a temporary file in the same folder and
// renamed when complete (a reader sees the old picture or the whole new one, never a part);
// read back whole into RGBA.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/render/Renderer.h"

namespace engine {

// Makes the folder if needed. False and the reason when the picture cannot be written; a
// file already at `path` is then left as it was.
bool writePngFile(const Image& image, const std::filesystem::path& path, std::string& reason);
// The picture in the file, or nothing (and the reason) when it is missing or does not decode.
std::optional<Image> readPngFile(const std::filesystem::path& path, std::string& reason);

} // namespace engine
