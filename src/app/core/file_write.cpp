#include "app/core/file_write.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <stb/stb_image_write.h>

#include "app/core/atomic_file.h"

namespace vorn {
namespace {

// A refusal for what stands at the path (a folder, a pipe, a link), not a failure of the
// system; a missing folder above the file is a failure.
bool refusedForWhatIsThere(const platform::OpenedFile& f) {
    return f.refusal != platform::OpenRefusal::Error && f.refusal != platform::OpenRefusal::Missing;
}

} // namespace

FileWrite writeRegularFile(const std::filesystem::path& path, std::string_view bytes, platform::Links links,
                           std::string& why) {
    const platform::OpenedFile opened =
        platform::openRegularFileForWriting(path, {platform::WriteMode::Replace, links});
    if (opened.fd < 0) {
        why = opened.why();
        return refusedForWhatIsThere(opened) ? FileWrite::Refused : FileWrite::Failed;
    }
    int error = platform::writeAll(opened.fd, bytes);
    if (::close(opened.fd) != 0 && error == 0) error = errno;
    if (error == 0) return FileWrite::Written;
    why = platform::errorText(error);
    return FileWrite::Failed;
}

std::FILE* openRegularFileStream(const std::filesystem::path& path, const platform::WriteOptions& options,
                                 std::string& why, bool* refused) {
    if (refused) *refused = false;
    const platform::OpenedFile opened = platform::openRegularFileForWriting(path, options);
    if (opened.fd < 0) {
        why = opened.why();
        if (refused) *refused = refusedForWhatIsThere(opened);
        return nullptr;
    }
    const char* mode = options.mode == platform::WriteMode::Append ? "ab"
                       : options.mode == platform::WriteMode::Keep ? "r+b"
                                                                   : "wb";
    std::FILE* file = ::fdopen(opened.fd, mode);
    if (!file) {
        why = std::strerror(errno);
        ::close(opened.fd);
    }
    return file;
}

FileWrite writePngFile(const std::filesystem::path& path, int width, int height, int channels,
                       const unsigned char* pixels, int stride, bool bottomUp, platform::Links links,
                       std::string& why) {
    // The rows turned here rather than through the encoder's process-wide flip switch, which
    // another thread's picture could meet half set.
    std::vector<unsigned char> turned;
    const unsigned char* rows = pixels;
    if (bottomUp && height > 1) {
        const size_t row = size_t(width) * size_t(channels);
        turned.resize(row * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(turned.data() + size_t(y) * row, pixels + size_t(height - 1 - y) * size_t(stride), row);
        rows = turned.data();
        stride = int(row);
    }
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, width, height, channels, rows, stride)) {
        why = "the picture could not be encoded";
        return FileWrite::Failed;
    }
    // Through a new file that then takes the name: a picture that cannot be written whole (a
    // full disk) leaves the earlier one as it was, and a name that is a hard link to a file
    // elsewhere gets a file of its own instead of rewriting that one. No folder is made for it.
    AtomicWrite done = replaceFileAtomically(path, png, {links, false});
    if (done.written) return FileWrite::Written;
    if (done.refusal == platform::OpenRefusal::Error) {
        why = std::move(done.error);
        return FileWrite::Failed;
    }
    why = platform::OpenedFile{-1, done.refusal, 0}.why();
    return FileWrite::Refused;
}

} // namespace vorn
