/*
 * Parses the command line and builds the usage text from one table, in which each row ties an
 * option name to its kind, its help text and a pointer to the Options member it fills.
 * parseOptions splits a word into name and value, finds the row and stores the converted value
 * through that pointer; usage walks the same rows. A new option of an existing kind therefore
 * needs a member in Options and a row here, with no change to the parser.
 */
#include "options.h"

#include <string_view>

#include "numtext/numtext.h"

namespace quantiled {
namespace {

enum class Kind { kInteger, kText, kSwitch, kNumber };

struct OptionDef {
  const char* name;
  Kind kind;
  // Shown by usage only; parsing does not apply it. The starting values are the initializers in
  // Options, so a changed default has to be changed in both places.
  const char* defaultText;
  const char* help;
  // Where the value goes: exactly one of these is set, by kind.
  std::int64_t Options::*integer;
  std::string Options::*text;
  bool Options::*flag;
  double Options::*number;
};

constexpr OptionDef I(const char* n, const char* d, const char* h, std::int64_t Options::*p) {
  return {n, Kind::kInteger, d, h, p, nullptr, nullptr, nullptr};
}
constexpr OptionDef T(const char* n, const char* d, const char* h, std::string Options::*p) {
  return {n, Kind::kText, d, h, nullptr, p, nullptr, nullptr};
}
constexpr OptionDef S(const char* n, const char* d, const char* h, bool Options::*p) {
  return {n, Kind::kSwitch, d, h, nullptr, nullptr, p, nullptr};
}
constexpr OptionDef N(const char* n, const char* d, const char* h, double Options::*p) {
  return {n, Kind::kNumber, d, h, nullptr, nullptr, nullptr, p};
}

// The option table, in the order of definition.
const OptionDef kOptions[] = {
    I("port", "50051", "The server port", &Options::port),
    T("service", "", "Service command (install, start, restart, stop, uninstall)", &Options::service),
    S("exec", "false", "Execute with given alpha, beta and p values", &Options::exec),
    T("method", "quantile", "Method command (quantile, binomial, studentT, F, chiSq, gompertz)", &Options::method),
    N("alpha", "5148", "Alpha value, works in exec mode.", &Options::alpha),
    N("beta", "53", "Beta value, works in exec mode.", &Options::beta),
    N("p", "0.025", "P value, works in exec mode.", &Options::p),
    N("x", "3", "X value, works in exec mode.", &Options::x),
    N("n", "10", "N value, works in exec mode.", &Options::n),
    S("cdf", "true", "CDF value, works in exec mode.", &Options::cdf),
    N("freedom", "5", "Freedom value for studentT distribute, works in exec mode.", &Options::freedom),
    N("t", "0.5", "T value for studentT distribute, works in exec mode.", &Options::t),
    T("m", "inv", "M value(pdf, cdf, inv), works in exec mode.", &Options::m),
    N("d1", "5", "Freedom value 1 for F distribute, works in exec mode.", &Options::d1),
    N("d2", "5", "Freedom value 2 for F distribute, works in exec mode.", &Options::d2),
    N("f", "0.5", "F value for F distribute, works in exec mode.", &Options::f),
    N("k", "1", "Freedom value for chi square distribute, works in exec mode.", &Options::k),
    N("c", "0.5", "C value for chi square distribute, works in exec mode.", &Options::c),
    N("s1", "0.5", "S1 value for Gompertz, works in exec mode.", &Options::s1),
    N("s2", "0.5", "S2 value for Gompertz, works in exec mode.", &Options::s2),
    N("s3", "0.5", "S3 value for Gompertz, works in exec mode.", &Options::s3),
    N("r", "0.5", "R value for Gompertz, works in exec mode.", &Options::r),
};

// Exact, case-sensitive match; null tells the caller that the name is unknown. The result points
// into the static table.
const OptionDef* findOption(std::string_view name) {
  for (const OptionDef& def : kOptions) {
    if (name == def.name) return &def;
  }
  return nullptr;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kInteger:
      return "integer";
    case Kind::kText:
      return "text";
    case Kind::kNumber:
      return "number";
    // A switch gets an empty name, which usage takes as the sign to print no value word.
    case Kind::kSwitch:
      break;
  }
  return "";
}

// Sets one option from its value text; false when the text does not parse.
bool setValue(const OptionDef& def, const std::string& value, Options& options) {
  switch (def.kind) {
    case Kind::kInteger:
      return numtext::parseInteger(value, options.*(def.integer));
    case Kind::kText:
      options.*(def.text) = value;
      return true;
    case Kind::kSwitch:
      return numtext::parseBool(value, options.*(def.flag));
    case Kind::kNumber:
      return numtext::parseNumber(value, options.*(def.number));
  }
  return false;
}

}  // namespace

// Values are stored as they are read, so after kHelp or kError the options before the stopping
// word are already set, while args is still untouched.
ParseOutcome parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word.size() < 2 || word[0] != '-') break;  // "", "-" and non-options: positional
    std::size_t dashes = 1;
    if (word[1] == '-') {
      if (word.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
      dashes = 2;
    }
    // For "--port=80", dashes is 2 and body is "port=80", later split into "port" and "80".
    std::string_view body = word.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      error = "bad flag syntax: " + std::string(word);
      return ParseOutcome::kError;
    }
    std::string_view name = body;
    std::string value;
    bool hasValue = false;
    std::size_t eq = body.find('=');
    // Only the first "=" splits: "-m=a=b" gives the value "a=b". With "-m=" the value is empty but
    // hasValue is true, so the next word is not taken.
    if (eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = std::string(body.substr(eq + 1));
      hasValue = true;
    }
    const OptionDef* def = findOption(name);
    if (def == nullptr) {
      // Tested only after the table lookup, so a row named h or help would take precedence.
      if (name == "h" || name == "help") return ParseOutcome::kHelp;
      error = "flag provided but not defined: -" + std::string(name);
      return ParseOutcome::kError;
    }
    if (def->kind == Kind::kSwitch) {
      if (!hasValue) {
        // "-exec false" therefore turns exec on and leaves "false" as the first positional
        // argument; switching it off takes "-exec=false".
        options.*(def->flag) = true;
        continue;
      }
      if (!setValue(*def, value, options)) {
        error = "invalid boolean value \"" + value + "\" for -" + std::string(name) + ": parse error";
        return ParseOutcome::kError;
      }
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        error = "flag needs an argument: -" + std::string(name);
        return ParseOutcome::kError;
      }
      // Stepping i here keeps the loop from reading the value as an option: "-alpha -1" hands "-1"
      // to the number parser.
      value = argv[++i];
    }
    if (!setValue(*def, value, options)) {
      error = "invalid value \"" + value + "\" for flag -" + std::string(name) + ": parse error";
      return ParseOutcome::kError;
    }
  }
  // Here i is at the first positional word, just past "--", or at argc, in which case nothing is
  // added.
  for (; i < argc; ++i) options.args.emplace_back(argv[i]);
  return ParseOutcome::kOk;
}

std::string usage() {
  std::string text = "Usage of quantiled:\n";
  text += "  quantiled [options] [arguments...]\n";
  for (const OptionDef& def : kOptions) {
    text += "  -";
    text += def.name;
    const char* kind = kindName(def.kind);
    if (*kind != '\0') {
      text += ' ';
      text += kind;
    }
    text += "\n    \t";
    text += def.help;
    text += " (default ";
    if (def.kind == Kind::kText) {
      text += '"';
      text += def.defaultText;
      text += '"';
    } else {
      text += def.defaultText;
    }
    text += ")\n";
  }
  return text;
}

}  // namespace quantiled
