#pragma once

#include <cstddef>

// Counts what the calling thread does that an audio thread must not do, while a
// watch is active on it: heap allocations and frees (every form of global operator
// new and delete, and malloc-family calls made through them) and mutex locks.
namespace watch
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;
};

class Scope
{
public:
    Scope();
    ~Scope();
    Counts counts() const;

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
} // namespace watch
