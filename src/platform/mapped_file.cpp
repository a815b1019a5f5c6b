#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace vorn::platform {

MappedFile::~MappedFile() { release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedFile::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::open(const std::filesystem::path& path, std::string* why) {
    release();
    const OpenedFile opened = openRegularFile(path);
    if (opened.fd < 0) {
        if (why) *why = opened.why();
        return false;
    }
    const int fd = opened.fd;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok && why) *why = errorText(errno);
    if (ok && st.st_size > 0) {
        // Populated at once: the reader goes through every byte, and one call maps the pages
        // faster than a fault for each.
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p == MAP_FAILED) {
            ok = false;
            if (why) *why = errorText(errno);
        } else {
            data_ = static_cast<unsigned char*>(p);
            size_ = size_t(st.st_size);
        }
    }
    ::close(fd);
    return ok;
}

} // namespace vorn::platform
