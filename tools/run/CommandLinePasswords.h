#pragma once
// The master password of password-protected tables for the command-line tools (sostavo-run,
// sostavo-dump): the first line of the file --password-file names, without its line end, read
// when the command starts; without that option, when standard input is a terminal, typed there
// without being shown, asked when the first protected table is read. Either way one password,
// tried for every protected table of the command, and kept in memory only: never printed,
// written to a file, or taken from the command line or the environment.
#include "data/PasswordSource.h"

#include <QString>
#include <memory>
#include <optional>

namespace sostavo::cli
{

class CommandLinePasswords : public PasswordSource
{
  public:
    // Reads the password from passwordFile (empty: none given, the terminal is asked when needed);
    // nullptr, with the Italian error in error, when the file cannot be read or holds none.
    static std::shared_ptr<CommandLinePasswords> create(const QString& passwordFile, QString& error);
    ~CommandLinePasswords() override;
    CommandLinePasswords(const CommandLinePasswords&) = delete;
    CommandLinePasswords& operator=(const CommandLinePasswords&) = delete;

    std::optional<QString> passwordFor(const QString& tableName) override;

  private:
    CommandLinePasswords() = default;

    std::optional<QString> m_password;
    bool m_asked = false; // the file was read, or the terminal asked (or could not be)
};

// The lines of the usage texts on the option and on what Paradox passwords protect.
QString passwordUsageText();

} // namespace sostavo::cli
