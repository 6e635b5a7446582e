#pragma once

// The CLAP extensions the plug-in uses that Debian's CLAP 1.1.1 headers (in dpf-source)
// leave out, declared as the CLAP format defines them (its ext/ headers). The ABI is the
// format's: the ID strings and the layout of each struct must never change.
#include <clap/plugin.h>
#include <clap/string-sizes.h>
#include <clap/version.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // CLAP, ext/tail.h: the length of the output after the input falls silent.
    static CLAP_CONSTEXPR const char CLAP_EXT_TAIL[] = "clap.tail";

    typedef struct clap_plugin_tail
    {
        // The tail in samples; INT32_MAX or more means an infinite tail.
        // [main-thread,audio-thread]
        uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
    } clap_plugin_tail_t;

    // CLAP, ext/audio-ports-config.h: layouts the host chooses from while the
    // plug-in is deactivated; the chosen one then shows in the audio-ports extension.
    static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

    typedef struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];

        uint32_t input_port_count;
        uint32_t output_port_count;

        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;

        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    } clap_audio_ports_config_t;

    typedef struct clap_plugin_audio_ports_config
    {
        // [main-thread]
        uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
        // [main-thread]
        bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
        // [main-thread,plugin-deactivated]
        bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
    } clap_plugin_audio_ports_config_t;

    // CLAP, ext/posix-fd-support.h: the host watches file descriptors for the plug-in
    // and calls it on its main thread when one is ready.
    static CLAP_CONSTEXPR const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    typedef uint32_t clap_posix_fd_flags_t;

    typedef struct clap_plugin_posix_fd_support
    {
        // The descriptor is ready for what flags say. [main-thread]
        void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    } clap_plugin_posix_fd_support_t;

    typedef struct clap_host_posix_fd_support
    {
        // [main-thread]
        bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        // [main-thread]
        bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        // [main-thread]
        bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
    } clap_host_posix_fd_support_t;

    // CLAP 1.2, timestamp.h: seconds since the UNIX epoch; 0 when unknown.
    typedef uint64_t clap_timestamp_t;
    static CLAP_CONSTEXPR const clap_timestamp_t CLAP_TIMESTAMP_UNKNOWN = 0;

    // CLAP 1.2, universal-plugin-id.h: a plug-in of any format, by its ABI ("clap",
    // "vst3", ...) and that format's ID.
    typedef struct clap_universal_plugin_id
    {
        const char* abi;
        const char* id;
    } clap_universal_plugin_id_t;

    // CLAP 1.2, factory/preset-discovery.h: a second factory from clap_entry.get_factory,
    // whose providers tell a host's indexer where the presets are and what each holds.
    static CLAP_CONSTEXPR const char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
    // The draft's ID, which hosts built on it ask for; the same ABI.
    static CLAP_CONSTEXPR const char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
        "clap.preset-discovery-factory/draft-2";

    enum clap_preset_discovery_location_kind
    {
        // A file, or a folder the host crawls; the location is its path.
        CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
        // Inside the plug-in's module; the location is null.
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
    };

    enum clap_preset_discovery_flags
    {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
        CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
        CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
        CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
    };

    // The host's receiver of one location's presets. Not thread-safe.
    typedef struct clap_preset_discovery_metadata_receiver
    {
        void* receiver_data;

        // os_error: the system's error number, or 0.
        void(CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                                 const char* error_message);
        // Before any of a preset's metadata; false: the provider stops calling the receiver.
        bool(CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* name,
                                     const char* load_key);
        void(CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                      const clap_universal_plugin_id_t* plugin_id);
        void(CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                         const char* soundpack_id);
        void(CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
        void(CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* creator);
        void(CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                        const char* description);
        void(CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                       clap_timestamp_t creation_time, clap_timestamp_t modification_time);
        void(CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                                    const char* feature);
        void(CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* key,
                                       const char* value);
    } clap_preset_discovery_metadata_receiver_t;

    typedef struct clap_preset_discovery_filetype
    {
        const char* name;
        const char* description;    // optional
        const char* file_extension; // without the '.'; empty or null: every file
    } clap_preset_discovery_filetype_t;

    typedef struct clap_preset_discovery_location
    {
        uint32_t flags; // clap_preset_discovery_flags
        const char* name;
        uint32_t kind;        // clap_preset_discovery_location_kind
        const char* location; // a path for FILE, null for PLUGIN
    } clap_preset_discovery_location_t;

    typedef struct clap_preset_discovery_soundpack
    {
        uint32_t flags;
        const char* id;
        const char* name;
        const char* description;
        const char* homepage_url;
        const char* vendor;
        const char* image_path;
        clap_timestamp_t release_timestamp;
    } clap_preset_discovery_soundpack_t;

    typedef struct clap_preset_discovery_provider_descriptor
    {
        clap_version_t clap_version;
        const char* id;
        const char* name;
        const char* vendor; // optional
    } clap_preset_discovery_provider_descriptor_t;

    // Not thread-safe.
    typedef struct clap_preset_discovery_provider
    {
        const clap_preset_discovery_provider_descriptor_t* desc;
        void* provider_data;

        // Declares the locations, file types and sound packs to the indexer.
        bool(CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
        void(CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
        // One location's presets to the receiver; true on success.
        bool(CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                                     const char* location,
                                     const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
        const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                             const char* extension_id);
    } clap_preset_discovery_provider_t;

    // The host's side. Not thread-safe.
    typedef struct clap_preset_discovery_indexer
    {
        clap_version_t clap_version;
        const char* name;
        const char* vendor;  // optional
        const char* url;     // optional
        const char* version; // optional
        void* indexer_data;

        bool(CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                         const clap_preset_discovery_filetype_t* filetype);
        bool(CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                         const clap_preset_discovery_location_t* location);
        bool(CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                          const clap_preset_discovery_soundpack_t* soundpack);
        const void*(CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                             const char* extension_id);
    } clap_preset_discovery_indexer_t;

    // Every function [thread-safe].
    typedef struct clap_preset_discovery_factory
    {
        uint32_t(CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
        // Null for an index out of range.
        const clap_preset_discovery_provider_descriptor_t*(CLAP_ABI* get_descriptor)(
            const struct clap_preset_discovery_factory* factory, uint32_t index);
        // Null for an unknown ID; freed by the provider's destroy.
        const clap_preset_discovery_provider_t*(CLAP_ABI* create)(const struct clap_preset_discovery_factory* factory,
                                                                  const clap_preset_discovery_indexer_t* indexer,
                                                                  const char* provider_id);
    } clap_preset_discovery_factory_t;

    // CLAP 1.2, ext/preset-load.h: the host loads a preset that discovery declared.
    static CLAP_CONSTEXPR const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
    // The draft's ID, the same ABI.
    static CLAP_CONSTEXPR const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

    typedef struct clap_plugin_preset_load
    {
        // True on success. [main-thread]
        bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                                      const char* load_key);
    } clap_plugin_preset_load_t;

    typedef struct clap_host_preset_load
    {
        // from_location failed; os_error is the system's error number, or 0. [main-thread]
        void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                                 const char* load_key, int32_t os_error, const char* msg);
        // A preset was loaded; load_key null unless it came from a container. [main-thread]
        void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                               const char* load_key);
    } clap_host_preset_load_t;

#ifdef __cplusplus
}
#endif
