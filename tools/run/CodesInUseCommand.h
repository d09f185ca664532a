#pragma once
// `sostavo-run --db DIR --codes-in-use`: the VAT codes the books use and where (run/CodesInUse.h),
// as a table on stdout. Nothing is written; like a preview, it refuses while a run interrupted on
// the folder waits to be rolled back.
#include <QString>
#include <memory>

namespace sostavo
{
class PasswordSource;
}

namespace sostavo::cli
{

// Prints the table, protected tables read with passwords; returns the program's exit status (see
// CommandLine.h), errors on stderr.
int codesInUseCommand(const QString& folder, const std::shared_ptr<PasswordSource>& passwords);

} // namespace sostavo::cli
