#pragma once
// A whole file mapped read-only into memory, for readers that parse a file in place instead
// of copying it into a buffer first.
#include <cstddef>
#include <filesystem>
#include <string>

namespace vorn::platform {

// Move-only; the mapping lasts as long as the holder.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    // Maps the file (an empty file maps to no bytes); false when it cannot be opened or
    // mapped, with the holder left empty and why (when given) saying what stood in the way.
    // Only a regular file is mapped: a pipe or a device at the path is refused at once.
    bool open(const std::filesystem::path& path, std::string* why = nullptr);

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void release();

    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace vorn::platform
