#pragma once
// Shared by the store tests: a temporary table folder reached through an alias of its own,
// and small readers for walking a table and comparing files.
#include "data/Alias.h"
#include "data/paradox/Crypt.h"
#include "data/store/ParadoxTable.h"
#include "fixture/FixtureWriter.h"
#include "fixture/ProtectTable.h"
#include "fixture/Schemas.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace sostavo::storetest
{

inline FieldValue text(const char* t)
{
    return FieldValue::text(QString::fromUtf8(t));
}

// A folder of tables in a QTemporaryDir with its own alias.
class TableFolder
{
  public:
    TableFolder() : m_alias(QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        EXPECT_TRUE(m_dir.isValid());
        overrideAlias(m_alias, m_dir.path());
    }
    ~TableFolder() { overrideAlias(m_alias, QString()); }

    const QString& alias() const { return m_alias; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    void write(const fixture::TableSpec& tableSpec) const { fixture::writeTable(m_dir.path(), tableSpec); }

    std::unique_ptr<ParadoxTable> open(const QString& tableName,
                                       const QString& indexFieldNames = QString()) const
    {
        auto table = std::make_unique<ParadoxTable>(m_alias, tableName, indexFieldNames);
        table->SetActive(true);
        return table;
    }

    QByteArray bytes(const QString& name) const
    {
        QFile file(filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(filePath(name));
        return file.readAll();
    }

    // Copies a sample table family (every file whose base name matches) into the folder.
    void copySample(const QString& relativePath) const
    {
        const QFileInfo sample(QStringLiteral(SOSTAVO_SAMPLES_DIR "/") + relativePath);
        const QDir sampleDir = sample.absoluteDir();
        const QStringList family =
            sampleDir.entryList({sample.completeBaseName() + QStringLiteral(".*")}, QDir::Files);
        ASSERT_FALSE(family.isEmpty()) << qPrintable(sample.filePath());
        for (const QString& name : family) {
            QFile::remove(filePath(name));
            ASSERT_TRUE(QFile::copy(sampleDir.filePath(name), filePath(name)));
            QFile::setPermissions(filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

  private:
    QTemporaryDir m_dir;
    QString m_alias;
};

// Protects the level 4+ table at path with password as the engine does (ProtectTable.h).
inline void protectWithPassword(const QString& path, const char* password)
{
    ASSERT_NO_THROW(fixture::protectTable(path, QByteArrayView(password)));
}

// Every value of one field along the walk, as text (Null as "<null>").
inline QStringList walk(TableStore& table, const QString& field)
{
    QStringList values;
    table.First();
    const int count = table.RecordCount();
    for (int i = 0; i < count; ++i) {
        const FieldValue value = table.ReadField(field);
        values << (value.isNull() ? QStringLiteral("<null>") : value.toText());
        table.Next();
    }
    return values;
}

// Positions where two byte arrays of the same size differ.
inline std::vector<qsizetype> differences(const QByteArray& a, const QByteArray& b)
{
    std::vector<qsizetype> at;
    EXPECT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            at.push_back(i);
    }
    return at;
}

// Runs the enclosed code without the right to write a read-only file: as root, permission bits
// do not stop a write, so the effective user becomes "nobody" for the duration.
class WithoutWriteRights
{
  public:
    explicit WithoutWriteRights(const QString& folder)
    {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
            m_switched = ::seteuid(65534) == 0;
            EXPECT_TRUE(m_switched);
        }
#else
        Q_UNUSED(folder);
#endif
    }
    ~WithoutWriteRights()
    {
#ifdef Q_OS_UNIX
        if (m_switched) {
            EXPECT_EQ(::seteuid(0), 0);
        }
#endif
    }

  private:
    bool m_switched = false;
};

inline void makeReadOnly(const QString& file)
{
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Whether the file is marked read-only and this process may write it all the same: under wine
// run as root, where the read-only attribute is only the permission bits root ignores (and there
// is no other user to become). Never on Linux, where WithoutWriteRights becomes another user.
inline bool readOnlyIsIgnored(const QString& file)
{
#ifdef Q_OS_WIN
    if (QFileInfo(file).isWritable())
        return false;
    QFile probe(file);
    return probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
#else
    Q_UNUSED(file);
    return false;
#endif
}

} // namespace sostavo::storetest
