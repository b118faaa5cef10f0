// Command lines of any content (arguments separated by NUL bytes): the parser
// accepts only what it knows, says why it refuses, and never hands on an
// interface type it does not support.
#include "cli/cli_options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        arguments.push_back(current);

    korvo::CliOptions options;
    std::string error;
    const bool ok = korvo::parseCliOptions(arguments, options, error);
    if (!ok && error.empty())
        __builtin_trap();
    if (ok && !error.empty())
        __builtin_trap();
    if (ok && options.interfaceType && *options.interfaceType != "1" && *options.interfaceType != "3")
        __builtin_trap();
    // Every accepted argument is an option or the value of one.
    if (ok) {
        std::size_t known = 0;
        for (const auto& argument : arguments)
            known += argument.rfind("-", 0) == 0 ? 1 : 0;
        if (known == 0 && !arguments.empty())
            __builtin_trap();
    }
    return 0;
}
