#include "data/paradox/CodecErrors.h"

#include "data/Errors.h"

namespace sostavo::paradox::errors
{

void damaged(const QString& table, const QString& cause)
{
    throw StoreError(QStringLiteral("La tabella \"%1\" è danneggiata: %2.").arg(table, cause));
}

void refused(const QString& table, const QString& cause)
{
    throw StoreError(QStringLiteral("La tabella \"%1\" non può essere usata: %2.").arg(table, cause));
}

void passwordProtected(const QString& table)
{
    throw StoreError(QStringLiteral("La tabella \"%1\" è protetta da password: questo programma non può "
                                    "aprirla.")
                         .arg(table));
}

void badValue(const QString& table, const QString& field, const QString& cause)
{
    if (table.isEmpty())
        throw StoreError(QStringLiteral("Campo \"%1\": %2.").arg(field, cause));
    throw StoreError(QStringLiteral("Tabella \"%1\", campo \"%2\": %3.").arg(table, field, cause));
}

} // namespace sostavo::paradox::errors
