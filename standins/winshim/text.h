#pragma once
// Text helpers of the stand-ins. Windows tools take their options in any case.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

bool equalsIgnoringCase(const std::string& a, const std::string& b);
bool startsWithIgnoringCase(const std::string& text, const std::string& head);
bool endsWithIgnoringCase(const std::string& text, const std::string& tail);
std::string lowerText(std::string text);
std::string upperText(std::string text);
std::string baseName(const std::string& path);
// Only plain decimal digits, no sign or blank, at most maxValue.
bool parseDecimal(const std::string& text, uint64_t maxValue, uint64_t* value);

// Every line a stand-in prints ends with CR LF, as on Windows.
void printLine(std::FILE* stream, const std::string& line);
void printLines(std::FILE* stream, const std::vector<std::string>& lines);
// The exit status for a Windows error code: Linux keeps only its low 8 bits, and a code
// whose low bits are 0 must still read as a failure.
int exitStatusFor(uint32_t code);
