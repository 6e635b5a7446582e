/*
 * Reads and writes the VST3 preset container around a plug-in's state blobs. The parser checks the
 * header and the class ID, follows the stored offset to the chunk list, bounds-checks every entry
 * against the data and keeps the first 'Comp' and first 'Cont' chunk. The writer emits the header
 * with a placeholder list offset, then the chunks, then the list, and finally patches the offset
 * in. The remaining functions compare a preset's class ID with Brackwind's and name the folders
 * where presets are looked for.
 */
#include "VstPreset.h"

#include <cstring>

namespace presetFile
{
namespace
{
// The VST3 preset format: "VST3", int32 version, 32 ASCII digits of the class ID,
// int64 offset of the chunk list; then the chunks; then "List", int32 count and
// per chunk its ID, int64 offset and int64 size. Little-endian throughout.
constexpr int formatVersion = 1;
constexpr size_t idSize = 4;
constexpr size_t classIdSize = 32;
// 4 + 4 + 32 + 8 = 48 bytes; the list offset is the last 8 of them, starting at byte 40.
constexpr size_t headerSize = idSize + 4 + classIdSize + 8;
// 20 bytes per list entry: ID, offset and size.
constexpr size_t entrySize = idSize + 8 + 8;
constexpr const char* headerId = "VST3";
constexpr const char* componentId = "Comp";
constexpr const char* controllerId = "Cont";
constexpr const char* listId = "List";
constexpr const char* foldersBelowShare = "vst3/presets/zil/Brackwind";

juce::int64 readInt64(const char* bytes)
{
    return static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(bytes));
}

juce::int32 readInt32(const char* bytes)
{
    return static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(bytes));
}

// Accepts 0-9 and a-f in either case, since a file may spell the class ID either way.
bool isHexDigits(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (!juce::CharacterFunctions::isDigit(text[i]) && juce::String("abcdefABCDEF").indexOfChar(text[i]) < 0)
            return false;
    return true;
}

void writeId(juce::MemoryOutputStream& out, const char* id)
{
    out.write(id, idSize);
}
} // namespace

std::optional<VstPreset> parseVstPreset(const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*>(data.getData());
    const auto size = static_cast<juce::int64>(data.getSize());
    if (data.getSize() < headerSize || std::memcmp(bytes, headerId, idSize) != 0)
        return std::nullopt;

    const char* classId = bytes + idSize + 4;
    if (!isHexDigits(classId, classIdSize))
        return std::nullopt;

    const auto listOffset = readInt64(bytes + headerSize - 8);
    // The offset must leave room inside the data for the 'List' tag and its 4-byte count, so both
    // reads below stay in bounds.
    if (listOffset < static_cast<juce::int64>(headerSize) || listOffset > size - static_cast<juce::int64>(idSize + 4))
        return std::nullopt;
    const char* list = bytes + listOffset;
    if (std::memcmp(list, listId, idSize) != 0)
        return std::nullopt;
    const auto count = readInt32(list + idSize);
    // Computed in 64 bits so a huge count cannot wrap; for example, a count of 2 at offset 100
    // needs 100 + 8 + 40 = 148 bytes.
    const auto entriesEnd =
        listOffset + static_cast<juce::int64>(idSize + 4) + juce::int64{ count } * static_cast<juce::int64>(entrySize);
    if (count < 0 || entriesEnd > size)
        return std::nullopt;

    VstPreset preset;
    preset.classId = juce::String(classId, classIdSize);
    bool foundComponent = false;
    for (juce::int32 i = 0; i < count; ++i)
    {
        const char* entry = list + idSize + 4 + static_cast<size_t>(i) * entrySize;
        const auto offset = readInt64(entry + idSize);
        const auto length = readInt64(entry + idSize + 8);
        // length is compared with size - offset rather than comparing offset + length with size,
        // so the sum cannot overflow.
        if (offset < 0 || length < 0 || offset > size || length > size - offset)
            return std::nullopt;
        // Copied only when kept: a list may name the same large chunk many times.
        const auto chunk = [&] { return juce::MemoryBlock(bytes + offset, static_cast<size_t>(length)); };
        // Later 'Comp' or 'Cont' entries are ignored, and entries with other IDs are skipped.
        if (std::memcmp(entry, componentId, idSize) == 0 && !foundComponent)
        {
            preset.componentState = chunk();
            foundComponent = true;
        }
        else if (std::memcmp(entry, controllerId, idSize) == 0 && !preset.controllerState.has_value())
            preset.controllerState = chunk();
    }
    if (!foundComponent)
        return std::nullopt;
    return preset;
}

juce::MemoryBlock writeVstPreset(const VstPreset& preset)
{
    // Precondition: exactly 32 characters, since 32 bytes of the string are written.
    jassert(preset.classId.length() == static_cast<int>(classIdSize));
    juce::MemoryOutputStream out;
    writeId(out, headerId);
    out.writeInt(formatVersion);
    out.write(preset.classId.toRawUTF8(), classIdSize);
    const auto listOffsetPosition = out.getPosition();
    out.writeInt64(0); // the list's offset, known at the end

    struct Entry
    {
        const char* id;
        juce::int64 offset;
        juce::int64 size;
    };
    juce::Array<Entry> entries;
    const auto addChunk = [&](const char* id, const juce::MemoryBlock& chunk)
    {
        entries.add({ id, out.getPosition(), static_cast<juce::int64>(chunk.getSize()) });
        out.write(chunk.getData(), chunk.getSize());
    };
    addChunk(componentId, preset.componentState);
    if (preset.controllerState.has_value())
        addChunk(controllerId, *preset.controllerState);

    const auto listOffset = out.getPosition();
    writeId(out, listId);
    out.writeInt(entries.size());
    for (const auto& entry : entries)
    {
        writeId(out, entry.id);
        out.writeInt64(entry.offset);
        out.writeInt64(entry.size);
    }
    // Seeks back to the placeholder written after the class ID and overwrites it with the list's
    // real position.
    out.setPosition(listOffsetPosition);
    out.writeInt64(listOffset);
    out.flush();
    return out.getMemoryBlock();
}

bool isBrackwindPreset(const VstPreset& preset)
{
    return preset.classId.equalsIgnoreCase(brackwindClassId);
}

juce::File userPresetFolder(const juce::File& home)
{
    // Prefixed with a dot, so the folder is hidden under the given home directory.
    return home.getChildFile(juce::String(".") + foldersBelowShare);
}

juce::Array<juce::File> systemPresetFolders()
{
    return { juce::File(juce::String("/usr/share/") + foldersBelowShare),
             juce::File(juce::String("/usr/local/share/") + foldersBelowShare) };
}
} // namespace presetFile
