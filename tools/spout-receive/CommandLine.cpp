/*
 * Turns the spout-receive command line into a CommandLine: argv[1] picks a rule from a fixed
 * table, the rule's fixed arguments follow, then options each followed by one value. On the first
 * problem it stops, puts a one-line message in error and returns false. Options are checked first
 * against the full option list and then against the mode's own list, so an unknown option and an
 * option of another mode get different messages. Counts and seconds are read with readCount and
 * readPlainDecimal under the caps defined here.
 */
#include "CommandLine.h"

#include <algorithm>
#include <vector>

#include "PlainNumbers.h"

// Its modes, options and limits must stay in step with modeRules, allOptions, mostCount and
// mostSeconds below.
const char* const usage =
    "usage: spout-receive list\n"
    "       spout-receive png NAME FILE [--timeout SECONDS]   save the newest frame (waits 5 s by default)\n"
    "       spout-receive raw NAME [--frames N] [--timeout SECONDS]\n"
    "                                  stream BGRA frames to standard output (a pipe or a file, never a\n"
    "                                  terminal), top row first; stops after N frames, or when no frame came\n"
    "                                  for SECONDS (default: never)\n"
    "       spout-receive rate NAME [--seconds N]   print once a second how many frames it received in that\n"
    "                                  second, N times (default: until stopped)\n"
    "       spout-receive --help\n"
    "       png, raw and rate end at once when no sender has the name; --wait SECONDS waits for it that long.\n"
    "       N is a whole number from 1 to 1000000000; SECONDS a plain decimal from 0 to 1000000000, like 0.5\n";

namespace {

// A count above this is no real one (about 290 days of frames at 40 a second, or 31 years of lines).
constexpr long mostCount = 1000000000;
// No wait is meant to be longer (31 years).
constexpr long mostSeconds = 1000000000;

// The names in arguments only appear in messages; their count fixes where options begin.
struct ModeRule {
    std::string word;
    Mode mode;
    std::vector<std::string> arguments; // before the options
    std::vector<std::string> options;
};

// Built once, on first call, and shared after that.
const std::vector<ModeRule>& modeRules() {
    static const std::vector<ModeRule> rules = {
        {"--help", Mode::Help, {}, {}},
        {"list", Mode::List, {}, {}},
        {"png", Mode::Png, {"NAME", "FILE"}, {"--timeout", "--wait"}},
        {"raw", Mode::Raw, {"NAME"}, {"--frames", "--timeout", "--wait"}},
        {"rate", Mode::Rate, {"NAME"}, {"--seconds", "--wait"}},
    };
    return rules;
}

// All options of every mode, so an option of another mode is told apart from an unknown one.
const std::vector<std::string> allOptions = {"--frames", "--seconds", "--timeout", "--wait"};

bool contains(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    // {"NAME", "FILE"} gives "NAME and FILE"; an empty list gives "".
    for (const std::string& word : words) text += (text.empty() ? "" : " and ") + word;
    return text;
}

// Reads the value of an option ("" when none follows); false with what it needs in error.
bool readValue(const std::string& option, const std::string& value, Options& options, std::string& error) {
    if (option == "--frames" || option == "--seconds") {
        // --frames fills options.frames and --seconds fills options.lines.
        long& count = option == "--frames" ? options.frames : options.lines;
        if (readCount(value, mostCount, count)) return true;
        error = option + " needs a whole number from 1 to " + std::to_string(mostCount);
        return false;
    }
    // Only --timeout or --wait get here; the parsed number is stored into options only on success,
    // so a bad value leaves the earlier setting untouched.
    Seconds seconds{0, value};
    if (readPlainDecimal(value, double(mostSeconds), seconds.value)) {
        (option == "--timeout" ? options.timeout : options.wait) = seconds;
        return true;
    }
    error = option + " needs seconds as a plain decimal from 0 to " + std::to_string(mostSeconds) + ", like 5 or 0.5";
    return false;
}

bool readOptions(int argc, char** argv, int first, const ModeRule& rule, Options& options, std::string& error) {
    std::vector<std::string> given;
    // A good option consumes the next word as its value, so i moves on by two.
    for (int i = first; i < argc; ++i) {
        const std::string option = argv[i];
        // A word not starting with '-' after the fixed arguments is an extra argument; a value
        // such as "-3" is consumed with its option and never checked here.
        if (option.empty() || option[0] != '-') {
            error = "too many arguments for " + rule.word + ": \"" + option + "\"";
        } else if (!contains(allOptions, option)) {
            error = "unknown option " + option;
        } else if (!contains(rule.options, option)) {
            error = option + " is not an option of " + rule.word;
        } else if (contains(given, option)) {
            error = option + " is given twice";
        } else if (readValue(option, i + 1 < argc ? argv[i + 1] : "", options, error)) {
            given.push_back(option);
            ++i;
            continue;
        }
        // Every branch that reaches this line has set error.
        return false;
    }
    return true;
}

} // namespace

bool readCommandLine(int argc, char** argv, CommandLine& command, std::string& error) {
    if (argc < 2) {
        error = "no mode given";
        return false;
    }
    const std::string word = argv[1];
    const auto& rules = modeRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const ModeRule& r) { return r.word == word; });
    if (rule == rules.end()) {
        error = "unknown mode \"" + word + "\"";
        return false;
    }
    command.mode = rule->mode;
    // Index of the first option: 2 for raw and rate, 4 for png ("png NAME FILE").
    const int first = 2 + int(rule->arguments.size());
    // An option where an argument belongs is one argument missing, not a name or file that starts with "--".
    for (int i = 2; i < first; ++i) {
        // Either too few words or one starting with "--", as in "png --timeout 5", which gives
        // "png needs NAME and FILE".
        if (i >= argc || std::string(argv[i]).rfind("--", 0) == 0) {
            error = rule->word + " needs " + joined(rule->arguments);
            return false;
        }
    }
    // list and --help take no arguments, so name and file stay as the caller left them.
    if (first > 2) command.name = argv[2];
    if (first > 3) command.file = argv[3];
    return readOptions(argc, argv, first, *rule, command.options, error);
}
