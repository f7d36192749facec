#pragma once

#include <cstddef>
#include <cstdio>

// Long options in front of the positional arguments of a program:
//
//   program [--name | --name=value ...] [--] positional ...
//
// An argument that begins with "--" is an option, "--" alone ends the options
// and the first argument that does not begin with "--" is the first
// positional one, so "-5" and "-" are positional. Names must be given in
// full. Nothing is allocated: options are read from the argument vector
// itself.

// One option a program accepts.
struct CommandLineOptionDefinition {
    const char* name;             // without the leading "--"
    bool takes_value;             // given as --name=value (then required)
    int id;                       // the program's own code for the option
    const char* value_name = "";  // shown in the option list, as in --name=N
    const char* description = ""; // one line for the option list
};

// One option as given.
struct CommandLineOption {
    int id;               // the definition's id
    const char* name;     // the definition's name
    const char* value;    // the text after '=' (possibly empty), null for an option without value
    const char* argument; // the whole argument as typed
};

enum class CommandLineError {
    none,
    unknown_option, // an unknown name, or a value given to an option that takes none
    missing_value,  // an option that takes a value given without one
};

// The outcome of command_line_parse. Iterating over it yields the options in
// the order given (only when there is no error).
class CommandLine {
  public:
    CommandLineError error = CommandLineError::none;
    const char* error_argument = nullptr; // the argument in error, as typed
    int first_positional = 1; // index in argv of the first positional argument (argc when none)

    class Iterator {
      public:
        Iterator(const CommandLine& line, int index) : line_(&line), index_(index) {}
        CommandLineOption operator*() const { return line_->option_at(index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

      private:
        const CommandLine* line_;
        int index_;
    };
    Iterator begin() const { return Iterator(*this, 1); }
    Iterator end() const { return Iterator(*this, options_end_); }

  private:
    friend CommandLine command_line_parse(int, const char* const*,
                                          const CommandLineOptionDefinition*, size_t);
    CommandLineOption option_at(int index) const;

    const char* const* argv_ = nullptr;
    const CommandLineOptionDefinition* definitions_ = nullptr;
    size_t definition_count_ = 0;
    int options_end_ = 1; // options are argv[1] .. argv[options_end_ - 1]
};

// Reads the options of argv[1] ... argv[argc - 1] against the `count`
// definitions. Stops at the first argument in error, setting `error` and
// `error_argument`; then nothing else of the result is of use. The result
// refers to argv and the definitions, which must outlive it.
CommandLine command_line_parse(int argc, const char* const* argv,
                               const CommandLineOptionDefinition* definitions, size_t count);

template <size_t N>
CommandLine command_line_parse(int argc, const char* const* argv,
                               const CommandLineOptionDefinition (&definitions)[N]) {
    return command_line_parse(argc, argv, definitions, N);
}

// Writes the message for the error of `line` ("\nERROR: unknown option
// '<argument>'!\n\n", or for a missing value a message naming the option) to
// `stream`; writes nothing when there is no error.
void command_line_error_print(const CommandLine& line, std::FILE* stream);

// Writes one line per definition to `stream`: "  --name" or
// "  --name=<value_name>", padded to a common width, then the description.
void command_line_options_print(const CommandLineOptionDefinition* definitions, size_t count,
                                std::FILE* stream);

template <size_t N>
void command_line_options_print(const CommandLineOptionDefinition (&definitions)[N],
                                std::FILE* stream) {
    command_line_options_print(definitions, N, stream);
}
