#pragma once
// Where the table store gets the password of a password-protected table. The store asks when it
// reads a protected table whose password word no password given before has matched (the first
// read, or a read after the table's password was changed); it never keeps the password itself,
// only the fact that the header's word was matched. The window and the command line ask their
// user; tests and tools give a fixed one.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace sostavo
{

namespace paradox
{
struct TableHeader;
class TextCodec;
} // namespace paradox

class PasswordSource
{
  public:
    // Whether a password is the master password of the table being asked for: the word it gives
    // (in the table's code page) against the one the table's header holds. Reads nothing.
    using Fits = std::function<bool(const QString& password)>;

    virtual ~PasswordSource() = default;
    // The master password of the table named tableName (as the store's errors name it), or
    // nullopt to give up: the table is then refused as protected by password. A wrong password
    // is refused ("Password errata per la tabella ...") and the source is asked again at the next
    // attempt to read the table.
    virtual std::optional<QString> passwordFor(const QString& tableName) = 0;
    // What the store calls: the same, with fits to try passwords on the table before giving one,
    // so that a source holding several (those its user gave for other tables) gives the one that
    // opens it, and one that asks its user can say so and ask again after a wrong one. By
    // default passwordFor, fits unused.
    virtual std::optional<QString> choosePassword(const QString& tableName, const Fits& fits)
    {
        (void)fits;
        return passwordFor(tableName);
    }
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

// The word of the password that passwords gives for the protected table tableName, whose header
// (passwordWord: the word it holds) and code page are given: what parseHeader's password query
// answers (Codec.h). nullopt when there is no source or it gives none. The password is taken in
// the table's code page, as the engine's user typed it (a character the page lacks makes it no
// password of the table, word 0), turned into its word at once and kept nowhere.
std::optional<std::uint32_t> givenPasswordWord(PasswordSource* passwords, const QString& tableName,
                                               const paradox::TableHeader& header,
                                               const paradox::TextCodec& codec);

} // namespace sostavo
