// The cases of a table-driven test carry a name: it names the test (with
// testing::PrintToStringParamName()) and stands for the case in a failure's message.
#pragma once

#include <ostream>

namespace linefill::detail {

namespace named_cases {

struct NamedCase {
    const char* name;
};

inline std::ostream& operator<<(std::ostream& out, const NamedCase& example) { return out << example.name; }

}  // namespace named_cases

using named_cases::NamedCase;

}  // namespace linefill::detail
