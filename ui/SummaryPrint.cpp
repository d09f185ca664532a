#include "ui/SummaryPrint.h"

namespace sostavo
{

void printRunSummary(QWidget*, Prompter&, TDMTutto&, const QString&, const QString&) {}

} // namespace sostavo
