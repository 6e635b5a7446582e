#pragma once

// The preset discovery factory that clap_entry.get_factory gives beside the plug-in
// factory: one provider, which declares the factory presets inside the module and, where
// it exists, the user's VST3 preset folder, and reads each preset's metadata for the
// host's index.
#include "ClapExtensions.h"

namespace brackwindClap
{
extern const clap_preset_discovery_factory_t presetDiscoveryFactory;
} // namespace brackwindClap
