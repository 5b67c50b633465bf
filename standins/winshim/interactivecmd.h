#pragma once
// cmd without arguments: the interactive interpreter as the panel keeps it open, reading
// command lines from its standard input (a pipe) and answering on its standard output.
//
// At start, in one write: a banner line, a blank line and the prompt "<current folder>>".
// For each line read up to LF (one trailing CR dropped): the line echoed with CR LF, the
// command run as cmd /c would run it (or a built-in, see cmdbuiltins.h), and, once it and
// every child have ended, CR LF and the prompt in one write. End of input ends it with 0,
// exit [n] with n. Every byte read is appended to logs/cmd-stdin.<pid>.log.
//
// Switch files (knobs.h): cmd.banner-delay-ms, cmd.first-line-delay-ms, cmd.noecho.

struct ToolCall;

int runInteractiveCmd(const ToolCall& call);
