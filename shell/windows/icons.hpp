// Icons from the portable code's RGBA images, for windows, the tray and the taskbar.
#pragma once

#include <vector>

#include "base/result.hpp"
#include "base/types.hpp"
#include "shell/windows/handles.hpp"

namespace corvane::shell::windows {

// A 32-bit icon with the image's alpha; the mask is unused by 32-bit icons but must exist.
Result<UniqueIcon> make_icon(const RgbaImage& image);

// The image whose width is nearest to `size` pixels, the larger one on a tie; nullptr
// for an empty list.
const RgbaImage* nearest_image(const std::vector<RgbaImage>& images, int size);

} // namespace corvane::shell::windows
