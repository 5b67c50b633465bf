// cmd /c <line>: a single command line, parsed here (see commandparser.h) and run as a
// pipeline. cmd without arguments is the interactive interpreter (interactivecmd.h).

#include "commandparser.h"
#include "interactivecmd.h"
#include "pipeline.h"
#include "text.h"
#include "toolcall.h"

#include <cstdio>

int runCmd(const ToolCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    if (arguments.empty())
        return runInteractiveCmd(call);
    if (!equalsIgnoringCase(arguments[0], "/c")) {
        std::fprintf(stderr, "cmd: only cmd /c <command line> and cmd without arguments are available here\r\n");
        return 1;
    }
    const std::string line = expandVariables(commandLineFrom({arguments.begin() + 1, arguments.end()}));
    if (line.find_first_not_of(" \t") == std::string::npos)
        return 0;
    const ParsedLine parsed = parsePipeline(line);
    if (!parsed.refusedOperator.empty()) {
        std::fprintf(stderr, "cmd: the operator %s is not supported here; only | joins commands\r\n",
                     parsed.refusedOperator.c_str());
        return 1;
    }
    if (parsed.syntaxError) {
        printLine(stderr, "The syntax of the command is incorrect.");
        return 1;
    }
    return exitStatusFor(uint32_t(runPipeline(call.toolDir, parsed.stages)));
}
