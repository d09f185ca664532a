#pragma once
// Where the table store gets the password of a password-protected table. The store asks when it
// reads a protected table whose password word no password given before has matched (the first
// read, or a read after the table's password was changed); it never keeps the password itself,
// only the fact that the header's word was matched. The window and the command line ask their
// user; tests and tools give a fixed one.
#include <QString>
#include <optional>

namespace sostavo
{

class PasswordSource
{
  public:
    virtual ~PasswordSource() = default;
    // The master password of the table named tableName (as the store's errors name it), or
    // nullopt to give up: the table is then refused as protected by password. A wrong password
    // is refused ("Password errata per la tabella ...") and the source is asked again at the next
    // attempt to read the table.
    virtual std::optional<QString> passwordFor(const QString& tableName) = 0;
};

// The same password for every table that asks.
class FixedPassword : public PasswordSource
{
  public:
    explicit FixedPassword(QString password) : m_password(std::move(password)) {}
    std::optional<QString> passwordFor(const QString& tableName) override
    {
        (void)tableName;
        return m_password;
    }

  private:
    QString m_password;
};

} // namespace sostavo
