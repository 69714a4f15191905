#pragma once
// Symbolic names of DirectDraw and Direct3D result codes, for log records.
#include <windows.h>

#include <string>

namespace velm { namespace graphics {

// The DDERR_/D3DERR_ name of a failure code; any code without a name (success
// codes included) gives its lower-case hexadecimal digits.
std::wstring GetDirectXResultName(HRESULT code);

}} // namespace velm::graphics
