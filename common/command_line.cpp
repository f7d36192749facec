/*
 * Matches leading "--" arguments against a program's option table, and formats the error and help
 * texts. The parse validates the options in order but stores only pointers and an end index.
 * Iterating over the result splits and looks up each argument again through the same helpers, so
 * argv and the table must stay unchanged until the last iteration.
 */
#include "command_line.h"

#include <cstring>

namespace {

// The definition whose name is the `length` characters at `name`, or null.
const CommandLineOptionDefinition* find_definition(const CommandLineOptionDefinition* definitions,
                                                   size_t count, const char* name, size_t length) {
    for (size_t k = 0; k < count; ++k) {
        // The typed name may run on into "=value", so the comparison is bounded by length.
        // Requiring equal lengths first keeps "lev" from matching "level".
        if (std::strlen(definitions[k].name) == length &&
            std::strncmp(definitions[k].name, name, length) == 0) {
            return &definitions[k];
        }
    }
    return nullptr;
}

// The length of an option's name: up to the '=' or the end of the argument.
size_t name_length(const char* name) {
    // Only the first '=' counts: "size=3=4" gives 4, leaving "3=4" as the value.
    return std::strcspn(name, "=");
}

// Must agree with what command_line_options_print writes before its padding, or the descriptions
// lose their alignment. Name "level" with value name "N" gives 2 + 5 + 1 + 1 = 9.
size_t spelled_width(const CommandLineOptionDefinition& definition) {
    // "--" name, and "=" value_name for an option with a value.
    return 2 + std::strlen(definition.name) +
           (definition.takes_value ? 1 + std::strlen(definition.value_name) : 0);
}

} // namespace

CommandLine command_line_parse(int argc, const char* const* argv,
                               const CommandLineOptionDefinition* definitions, size_t count) {
    CommandLine line;
    line.argv_ = argv;
    line.definitions_ = definitions;
    line.definition_count_ = count;
    int k = 1;
    for (; k < argc; ++k) {
        const char* argument = argv[k];
        // An empty argument fails the first test, so the second character is not read past its
        // end.
        if (argument[0] != '-' || argument[1] != '-') {
            break; // the first positional argument
        }
        if (argument[2] == '\0') {
            line.options_end_ = k;
            line.first_positional = k + 1;
            return line;
        }
        const char* name = argument + 2;
        const size_t length = name_length(name);
        const CommandLineOptionDefinition* definition =
            find_definition(definitions, count, name, length);
        const bool has_value = name[length] == '=';
        // The null test comes first because both later conditions read the definition.
        if (definition == nullptr || (has_value && !definition->takes_value)) {
            line.error = CommandLineError::unknown_option;
        } else if (!has_value && definition->takes_value) {
            line.error = CommandLineError::missing_value;
        }
        if (line.error != CommandLineError::none) {
            line.error_argument = argument;
            line.options_end_ = 1; // nothing to iterate over
            line.first_positional = k;
            return line;
        }
    }
    // When every argument is an option, k equals argc here. With argc 0 it is still 1, which
    // leaves the option range empty.
    line.options_end_ = k;
    // A program started without even a name has no positional arguments.
    line.first_positional = k > argc ? argc : k;
    return line;
}

CommandLineOption CommandLine::option_at(int index) const {
    const char* argument = argv_[index];
    const char* name = argument + 2;
    const size_t length = name_length(name);
    // Every argument before options_end_ was matched to a definition by the parse.
    const CommandLineOptionDefinition* definition =
        find_definition(definitions_, definition_count_, name, length);
    const char* value = name[length] == '=' ? name + length + 1 : nullptr;
    return CommandLineOption{definition->id, definition->name, value, argument};
}

void command_line_error_print(const CommandLine& line, std::FILE* stream) {
    switch (line.error) {
    case CommandLineError::none:
        return;
    case CommandLineError::unknown_option:
        std::fprintf(stream, "\nERROR: unknown option '%s'!\n\n", line.error_argument);
        return;
    case CommandLineError::missing_value: {
        // This error arises only without an '=', so all the text after the dashes is the name.
        const char* name = line.error_argument + 2;
        std::fprintf(stream, "\nERROR: option '--%s' needs a value, as in '--%s=<value>'!\n\n",
                     name, name);
        return;
    }
    }
}

void command_line_options_print(const CommandLineOptionDefinition* definitions, size_t count,
                                std::FILE* stream) {
    size_t width = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t spelled = spelled_width(definitions[k]);
        width = spelled > width ? spelled : width;
    }
    for (size_t k = 0; k < count; ++k) {
        const CommandLineOptionDefinition& definition = definitions[k];
        std::fprintf(stream, "  --%s%s%s", definition.name, definition.takes_value ? "=" : "",
                     definition.takes_value ? definition.value_name : "");
        // The widest entry gets two spaces; with a width of 14, an entry of 9 gets 7. The cast is
        // needed because printf takes a '*' width as an int.
        const int padding = static_cast<int>(width - spelled_width(definition) + 2);
        std::fprintf(stream, "%*s%s\n", padding, "", definition.description);
    }
}
