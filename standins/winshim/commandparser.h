#pragma once
// How the cmd stand-in reads the line after /c. It is parsed here and never handed to a
// shell: %NAME% is expanded, "|" outside quotes makes a pipeline, and every other operator
// is refused rather than half understood.

#include <map>
#include <string>
#include <vector>

// The arguments after /c joined as Windows passes them, then one outer pair of quotes
// (the first quote and the last) removed.
std::string commandLineFrom(const std::vector<std::string>& arguments);

// %NAME% from the environment, the name in any case, else from dynamic (ERRORLEVEL, kept by
// the interpreter rather than in its environment; keys in upper case); an unknown name stays
// as written.
std::string expandVariables(const std::string& line, const std::map<std::string, std::string>& dynamic = {});

struct ParsedLine {
    std::vector<std::vector<std::string>> stages;  // each split as the runner splits
    std::string refusedOperator;                   // set: the line uses an operator we refuse
    bool syntaxError = false;                      // an empty stage
};

ParsedLine parsePipeline(const std::string& line);
