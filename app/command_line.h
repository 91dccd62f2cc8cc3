// The program's arguments: none (the names are asked for on standard input), the two names, or
// one of the options that print something and end the run.
#pragma once

enum class CommandLine { convert, finished, misused };

// Sets names_on_command_line and command_line_names for a conversion; prints the help or the
// version on standard output (finished), or the reason and a usage line on standard error
// (misused). Reads no file and nothing from standard input.
CommandLine take_command_line(int argument_count, char** arguments);
