#pragma once
// A shared library opened at run time by name (searched where the system searches) or by
// path, and the addresses of its functions.
#include <string>

namespace vorn::platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() { close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Closes what was open, then opens the library; false (and error() says why) when it
    // cannot be loaded.
    bool open(const std::string& name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The address of a function it exports, or null.
    void* symbol(const char* name) const;
    template <class F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace vorn::platform
