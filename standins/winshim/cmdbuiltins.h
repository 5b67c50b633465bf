#pragma once
// The built-in commands of the interactive cmd stand-in, as the Windows interpreter runs
// them: chcp, set, echo, cd (chdir), start and exit. Their output goes straight to the
// standard output and error, unbuffered, so it keeps its place among the children's.

#include <cstdint>
#include <optional>
#include <string>

struct CmdSession {
    std::string toolDir;          // where the runner's lookup starts
    uint32_t errorLevel = 0;      // %ERRORLEVEL%
    int codePage = 437;
    std::optional<int> exitCode;  // set by exit: the interpreter ends with it
};

// True when the word names a built-in, in any case.
bool isBuiltin(const std::string& word);

// Runs the built-in with the text after its name and one separating blank. A failing
// built-in sets ERRORLEVEL to 1; a succeeding one leaves it.
void runBuiltin(CmdSession& session, const std::string& word, const std::string& text);

// Writes every byte, retrying short writes.
void writeAll(int fd, const std::string& bytes);
