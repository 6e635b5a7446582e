// An audio callback that runs the engine, compiled with the engine's nonblocking check
// once per case (CMakeLists.txt): as it stands it must compile; with one case defined it
// makes one blocking call, and the compile must fail on it.

#include "Brackwind.h"
#include "Nonblocking.h"

#include <mutex>
#include <stdexcept>

namespace
{
std::mutex callbackLock;
float* scratch = nullptr;
} // namespace

void processBlock(zil::StereoMoorer& engine, float* left, float* right, int n) BRACKWIND_NONBLOCKING
{
    engine.updateParameters(zil::StereoMoorer::Parameters{});
    engine.process(left, right, n);
#if defined(ALLOCATES)
    scratch = new float[static_cast<std::size_t>(n)];
#elif defined(LOCKS)
    const std::lock_guard<std::mutex> guard(callbackLock);
#elif defined(THROWS)
    if (n < 0)
        throw std::invalid_argument("negative block length");
#elif defined(PREPARES)
    // Declared without the attribute in another translation unit: it allocates.
    engine.prepare(48000);
#elif defined(STATIC_LOCAL)
    // Initialised on the first call, behind a lock.
    static const float first = left[0];
    scratch = left + static_cast<int>(first);
#endif
}
