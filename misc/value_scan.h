#pragma once
// Formatted reading of settings values with the conventions of "%i" and "%f"
// (white space skipped, sign, 0x hexadecimal and leading-0 octal for "%i"),
// bounded by the text's length.
#include <cstddef>
#include <string>

#include "misc/geometry.h"

namespace velm { namespace core {

// Reads up to `count` integers separated by white space ("%i %i ...").
// Stops at the first text that is not a number; returns how many were read.
// Numbers not read leave their slot unchanged.
int ScanInts(const wchar_t* text, std::size_t length, int* out, int count);
// The same for floats ("%f %f ...").
int ScanFloats(const wchar_t* text, std::size_t length, float* out, int count);

// One "%i" at *pos; on success stores the value, moves *pos past it and
// returns true. Values beyond 32 bits wrap, as the C library's scanners do.
bool ScanInt(const wchar_t* text, std::size_t length, std::size_t* pos, int* out);
bool ScanFloat(const wchar_t* text, std::size_t length, std::size_t* pos, float* out);

// The whole text as one number, nothing before or after it.
bool ParseWholeInt(const wchar_t* text, std::size_t length, int* out);
bool ParseWholeFloat(const wchar_t* text, std::size_t length, float* out);

// "" gives (0,0,0,0); "#a r g b" with missing numbers 255; otherwise the
// signed decimal number of 0xAARRGGBB.
velm::graphics::Color ParseColor(const std::wstring& text);
// "%i %i %i %i" into x, y, width, height; numbers not read stay 0.
velm::misc::Rect<int> ParseIntRect(const std::wstring& text);

}} // namespace velm::core
