#pragma once
// A code to replace and the code that takes its place.
#include <QString>

namespace sostavo
{

struct CodePair {
    QString oldCode;
    QString newCode;
    bool operator==(const CodePair&) const = default;
};

// A pair with the descriptions the VAT table gives its codes (empty: the code is missing or
// unknown), as the code boxes of the window show them beside one pair.
struct DescribedPair {
    CodePair pair;
    QString oldDescription;
    QString newDescription;
};

} // namespace sostavo
