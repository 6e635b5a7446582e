#pragma once

#include <stdexcept>

namespace host
{
// A failure the user can act on; the message is one line that names the culprit.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
} // namespace host
