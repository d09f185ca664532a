/*
 * Builds the Italian text for each kind of codec failure and throws it; control never comes back,
 * so checks such as those in recordOffsets need no return after the call.
 */
#include "data/paradox/CodecErrors.h"

#include "data/Errors.h"

namespace sostavo::paradox::errors
{

void damaged(const QString& table, const QString& cause)
{
    // The text supplies the colon and the full stop, so cause is a fragment without either.
    // Passing both strings to one arg call keeps a "%2" inside a table name as it is; chained
    // calls would replace it.
    throw StoreError(QStringLiteral("La tabella \"%1\" è danneggiata: %2.").arg(table, cause));
}

void refused(const QString& table, const QString& cause)
{
    throw StoreError(QStringLiteral("La tabella \"%1\" non può essere usata: %2.").arg(table, cause));
}

void passwordProtected(const QString& table)
{
    throw StoreError(QStringLiteral("La tabella \"%1\" è protetta da password: per aprirla serve la sua "
                                    "password principale, che non è stata data.")
                         .arg(table));
}

void wrongPassword(const QString& table)
{
    throw StoreError(QStringLiteral("Password errata per la tabella \"%1\".").arg(table));
}

void auxiliaryPasswords(const QString& table)
{
    throw StoreError(QStringLiteral("La tabella \"%1\" ha anche password ausiliarie, che questo programma "
                                    "non gestisce: si possono aprire solo tabelle protette dalla sola "
                                    "password principale (le password ausiliarie si tolgono con Paradox).")
                         .arg(table));
}

void badValue(const QString& table, const QString& field, const QString& cause)
{
    // decodeField may be called without a table name; the text then names the field alone.
    if (table.isEmpty())
        throw ValueError(QStringLiteral("Campo \"%1\": %2.").arg(field, cause));
    throw ValueError(QStringLiteral("Tabella \"%1\", campo \"%2\": %3.").arg(table, field, cause));
}

} // namespace sostavo::paradox::errors
