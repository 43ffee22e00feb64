#pragma once

#include <cstddef>
#include <memory>

#include <unistd.h>

namespace update {

// Owner of a POSIX file descriptor: std::unique_ptr with a descriptor as its "pointer".
struct FdCloser
{
    struct pointer
    {
        int fd = -1;

        pointer() = default;
        pointer(std::nullptr_t) noexcept {}
        explicit pointer(int descriptor) noexcept : fd(descriptor) {}
        explicit operator bool() const noexcept { return fd >= 0; }
        friend bool operator==(pointer a, pointer b) noexcept { return a.fd == b.fd; }
        friend bool operator==(pointer a, std::nullptr_t) noexcept { return a.fd < 0; }
    };

    void operator()(pointer p) const noexcept { ::close(p.fd); }
};

using UniqueFd = std::unique_ptr<int, FdCloser>;

} // namespace update
