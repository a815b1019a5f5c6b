/*
 * Chains readFramebuffer into writePicture, so the PNG gets rows already turned upright.
 */
#include "support/pixels.h"

#include "support/picture.h"

namespace vorn::test {

bool savePng(const std::filesystem::path& file, int width, int height) {
    return writePicture(file, readFramebuffer(width, height));
}

} // namespace vorn::test
