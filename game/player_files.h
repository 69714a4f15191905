#pragma once
// Reading and writing the files a player owns (options, hints, started
// puzzles, profile list, records). Nothing a player owns may be lost: a file
// that exists but cannot be read is moved aside instead of being overwritten
// by the next save, and names read from these files never leave their folder.
#include <string>

#include "core/settings.h"
#include "misc/xml_writer.h"

namespace kesta {

// True for one plain file or folder name: not empty, not "." or "..", no
// folder separators, drive colon, wildcards or control characters, and no
// trailing dot or space (which the system would strip to another name).
bool IsPlainName(const std::wstring& name);

// Loads a player file into the tree and gives its top element, or null. A
// missing file gives null quietly. A file that exists but cannot be read, or
// lacks its top element, is renamed to "<name>.bad" (or the first free
// "<name>.bad<N>") with an error record, and gives null; when it cannot even
// be moved, later saves leave it alone.
const velm::core::CSettingsGroup* LoadPlayerFile(velm::core::CSettings& tree, const std::wstring& path,
                                                const wchar_t* topElement);

// Writes the document to the path in one piece (see CXmlWriter::SaveToFile),
// unless the path holds an unreadable file that could not be moved aside.
bool SavePlayerFile(velm::misc::CXmlWriter& writer, const std::wstring& path);

// The name or path lower-cased, as the file system compares them.
std::wstring FoldCase(const std::wstring& name);

// Whether a file or folder of that path exists.
bool PathExists(const std::wstring& path);

} // namespace kesta
