#pragma once

#include "HostError.h"

namespace render
{
// A failure the user can act on; the message is one line that names the culprit.
// The hosting library's failures are of the same kind.
using RenderError = host::Error;

// A bad command line (unknown option, value out of range, missing file name).
struct UsageError : RenderError
{
    using RenderError::RenderError;
};
} // namespace render
