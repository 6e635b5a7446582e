#pragma once

#include <stdexcept>

namespace render
{
// A failure the user can act on; the message is one line that names the culprit.
struct RenderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A bad command line (unknown option, value out of range, missing file name).
struct UsageError : RenderError
{
    using RenderError::RenderError;
};
} // namespace render
