// The 22 options of quantiled and their parser.
//
// Rules: scan left to right; a word that does not begin with "-", or is exactly "-" (the empty
// word too), is the first positional argument, and it and everything after it are positional;
// "--" is consumed and ends the options. One or two dashes are stripped; the rest is "name" or
// "name=value"; an empty name or one beginning with "-" or "=" is a syntax error. "h" or "help"
// asks for the usage. A switch takes no next word ("=" then needs a boolean text); any other
// option takes the rest after "=", else the next word whatever it looks like. The last
// occurrence wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quantiled {

struct Options {
  std::int64_t port = 50051;
  std::string service;
  bool exec = false;
  std::string method = "quantile";
  double alpha = 5148, beta = 53, p = 0.025, x = 3, n = 10;
  bool cdf = true;
  double freedom = 5, t = 0.5;
  std::string m = "inv";
  double d1 = 5, d2 = 5, f = 0.5, k = 1, c = 0.5, s1 = 0.5, s2 = 0.5, s3 = 0.5, r = 0.5;
  std::vector<std::string> args;  // the positional arguments
};

enum class ParseOutcome { kOk, kHelp, kError };

// Parses argv[1..argc-1]; on kError, `error` holds the message.
ParseOutcome parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The usage text: every option with its kind, help text and default.
std::string usage();

}  // namespace quantiled
