#pragma once
// Why a run does not start: the text of the error box that says so.
#include <QString>

namespace sostavo
{

struct RunRefusal {
    QString text;
};

} // namespace sostavo
