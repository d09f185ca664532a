#pragma once
// A disk that fails when told: the stand-in for the system's FileIo in the fault tests, as sqlite's
// test file layer stands in for the system's. Every write, flush, folder flush, read, size and
// rename of the program is counted (the kinds of call the plan names); an armed plan names the
// counted call that fails and how:
//   NoSpace     the call fails (a write may leave a prefix of its bytes that ends on a 512-byte
//               boundary of the file); later calls work
//   FlushError  a flush fails (EIO); later calls work, and the unflushed bytes stay in the cache
//   Torn        a write leaves a prefix that ends on a 512-byte boundary of the file (a 40-byte
//               header at offset 0 is never torn), and the process stops there
//   Stop        the process stops there: this call and every later one fail, nothing else changes
//   PowerCut    the process stops and the machine with it: of every byte written during the armed
//               operation and not yet flushed, each 512-byte sector of the file may or may not
//               have reached the disk
//   ReadError   a read fails (EIO), nothing read; later calls work
//   ShortRead   a read gives fewer bytes than the file holds there (none, or a prefix), as a read
//               of a file cut shorter meanwhile would; later calls work
//   WrongSize   a size is not the file's: it cannot be told (-1), or it is some bytes off either
//               way; later calls work
//   RenameError a rename fails, nothing renamed; later calls work
// These and NoSpace and FlushError may strike again every `every` counted calls after the first
// (a disk that stays full, a failing sector). Flushes never reach the system: what is durable is
// what this class says. Once the process has stopped, no write, flush or rename of it happens.
//
// A file is known by its device and inode: POSIX systems only.
#include "data/platform/FileIo.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#ifndef Q_OS_WIN

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sostavo::test
{

class FaultyDisk final : public FileIo
{
  public:
    enum class Fault {
        None,
        NoSpace,
        FlushError,
        Torn,
        Stop,
        PowerCut,
        ReadError,
        ShortRead,
        WrongSize,
        RenameError
    };
    // AnyCall: the calls that change what is on the disk, which the plans of the older tests count.
    enum Call : unsigned {
        Write = 1,
        Flush = 2,
        FolderFlush = 4,
        AnyCall = 7,
        Read = 8,
        Size = 16,
        Rename = 32,
        EveryCall = 63
    };
    struct Plan {
        Fault fault = Fault::None;
        unsigned calls = AnyCall; // which calls are counted
        long at = 0;              // the counted call that fails, from 1
        long every = 0;           // NoSpace, FlushError: again every so many counted calls after it
        // NoSpace, FlushError: the flush that follows a journal's header (a 40-byte write at offset 0,
        // or the 4096-byte page a new journal starts with) never fails.
        bool headerFlushesHold = false;
        // PowerCut: a file made during the operation whose first sector never reached the disk is
        // left empty (its size never reached the disk either), not zero-filled.
        bool lostHeaderEmptiesNewFiles = false;
        // When set, only the calls on files whose path holds it are counted (reads, sizes, renames).
        QString pathHolds = QString();
        // WrongSize: the size told is the file's plus this; when 0, it cannot be told or is some
        // bytes off, at random.
        std::int64_t sizeOff = 0;
    };

    ~FaultyDisk() override { forgetUnflushed(); }

    void arm(const Plan& plan, std::uint64_t seed)
    {
        disarm();
        m_plan = plan;
        m_random.seed(seed);
    }
    // No fault; what was written counts as durable.
    void disarm()
    {
        forgetUnflushed();
        m_plan = {};
        m_headers.clear();
        m_counted = 0;
        m_calls.clear();
        m_flushedFolders.clear();
        m_triggered = false;
        m_stopped = false;
        m_struck.clear();
    }
    // Every counted call of the operation, in order.
    const std::vector<Call>& calls() const { return m_calls; }
    bool triggered() const { return m_triggered; }
    bool stopped() const { return m_stopped; } // the process is gone
    long counted() const { return m_counted; }
    // The files of the calls that failed, as the system names them (a rename's: the file renamed).
    const std::vector<QString>& struckFiles() const { return m_struck; }

    std::int64_t writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         QString& error) override
    {
        if (m_stopped)
            return refuse(error, -1);
        if (!strikes(Write)) {
            remember(descriptor, offset, size);
            if (offset == 0 && (size == HeaderSize || size == HeaderPageSize))
                m_headers.insert(identity(descriptor));
            return FileIo::writeAt(descriptor, offset, data, size, error);
        }
        switch (m_plan.fault) {
        case Fault::NoSpace: {
            const std::int64_t prefix = cut(offset, size);
            if (prefix > 0 && FileIo::writeAt(descriptor, offset, data, prefix, error) != prefix)
                return -1;
            error = QStringLiteral("spazio su disco esaurito (simulato)");
            return prefix > 0 ? prefix : -1;
        }
        case Fault::Torn: {
            const std::int64_t prefix = cut(offset, size);
            if (prefix > 0)
                (void)FileIo::writeAt(descriptor, offset, data, prefix, error);
            m_stopped = true;
            return refuse(error, -1);
        }
        case Fault::PowerCut:
            remember(descriptor, offset, size);
            (void)FileIo::writeAt(descriptor, offset, data, size, error);
            cutPower();
            return refuse(error, -1);
        default:
            m_stopped = true;
            return refuse(error, -1);
        }
    }

    bool sync(int descriptor, QString& error) override
    {
        if (m_stopped)
            return refuse(error, false);
        const bool held = m_headers.erase(identity(descriptor)) && m_plan.headerFlushesHold &&
                          (m_plan.fault == Fault::NoSpace || m_plan.fault == Fault::FlushError);
        if (held || !strikes(Flush)) {
            forget(identity(descriptor));
            return true;
        }
        return fail(error);
    }

    bool syncFolder(const QString& folder, QString& error) override
    {
        if (m_stopped)
            return refuse(error, false);
        if (strikes(FolderFlush)) {
            m_struck.push_back(folder);
            return fail(error);
        }
        m_flushedFolders.push_back(folder);
        return true;
    }

    std::int64_t readAt(int descriptor, std::int64_t offset, char* data, std::int64_t size,
                        QString& error) override
    {
        if (!strikes(Read, descriptor))
            return FileIo::readAt(descriptor, offset, data, size, error);
        m_struck.push_back(nameOf(descriptor));
        if (m_plan.fault == Fault::ShortRead) {
            const std::int64_t read = FileIo::readAt(descriptor, offset, data, size, error);
            return read <= 0 ? read
                             : static_cast<std::int64_t>(m_random() % static_cast<std::uint64_t>(read));
        }
        return inputOutputError(error, -1);
    }

    std::int64_t size(int descriptor, QString& error) override
    {
        const std::int64_t real = FileIo::size(descriptor, error);
        if (!strikes(Size, descriptor) || real < 0)
            return real;
        m_struck.push_back(nameOf(descriptor));
        if (m_plan.sizeOff != 0)
            return std::max<std::int64_t>(real + m_plan.sizeOff, 0);
        const std::int64_t off = 1 + static_cast<std::int64_t>(m_random() % 4096);
        switch (m_random() % 3) {
        case 0:
            return inputOutputError(error, -1);
        case 1:
            return std::max<std::int64_t>(real - off, 0);
        default:
            return real + off;
        }
    }

    bool rename(const QString& from, const QString& to, QString& error) override
    {
        if (m_stopped)
            return refuse(error, false);
        if (!strikes(Rename, from))
            return FileIo::rename(from, to, error);
        m_struck.push_back(from);
        return inputOutputError(error, false);
    }
    // The folders flushed during the operation, in order.
    const std::vector<QString>& flushedFolders() const { return m_flushedFolders; }

  private:
    static constexpr std::int64_t Sector = 512;
    static constexpr std::int64_t HeaderSize = 40;       // a journal's header, rewritten in place
    static constexpr std::int64_t HeaderPageSize = 4096; // the page a new journal starts with
    using Identity = std::pair<dev_t, ino_t>;
    // A write not flushed yet, and what the bytes were.
    struct Unflushed {
        std::int64_t offset;
        std::int64_t size;
        QByteArray before; // shorter than size where the write went past the end of the file
    };
    // The writes to one file since its last flush, with a descriptor of our own on it.
    struct File {
        int descriptor = -1;
        std::int64_t sizeBefore = 0;
        std::vector<Unflushed> writes;
    };

    template <typename T> T refuse(QString& error, T result)
    {
        error = QStringLiteral("processo terminato (simulato)");
        return result;
    }
    template <typename T> T inputOutputError(QString& error, T result)
    {
        error = QStringLiteral("errore di input/output (simulato)");
        return result;
    }

    static QString nameOf(int descriptor)
    {
        return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget();
    }

    // How much of a write goes in when it goes in part: up to a sector boundary inside it, or none.
    std::int64_t cut(std::int64_t offset, std::int64_t size)
    {
        std::vector<std::int64_t> cuts{offset};
        for (std::int64_t boundary = (offset / Sector + 1) * Sector; boundary < offset + size;
             boundary += Sector)
            cuts.push_back(boundary);
        return cuts[m_random() % cuts.size()] - offset;
    }

    bool strikes(Call call, int descriptor)
    {
        return strikes(call, m_plan.pathHolds.isEmpty() ? QString() : nameOf(descriptor));
    }
    bool strikes(Call call, const QString& path = QString())
    {
        if (!(m_plan.calls & call) || !path.contains(m_plan.pathHolds))
            return false;
        ++m_counted;
        m_calls.push_back(call);
        if (m_plan.fault == Fault::None || m_counted < m_plan.at)
            return false;
        const long since = m_counted - m_plan.at;
        if (since != 0 && (m_plan.every <= 0 || since % m_plan.every != 0 || !livedThrough(m_plan.fault)))
            return false;
        m_triggered = true;
        return true;
    }

  public:
    // Whether the program lives on after a call failed so.
    static bool livedThrough(Fault fault)
    {
        return fault != Fault::None && fault != Fault::Torn && fault != Fault::Stop &&
               fault != Fault::PowerCut;
    }

  private:
    // A flush or folder flush that strikes.
    bool fail(QString& error)
    {
        switch (m_plan.fault) {
        case Fault::NoSpace:
            error = QStringLiteral("spazio su disco esaurito (simulato)");
            return false;
        case Fault::FlushError:
            error = QStringLiteral("errore di input/output (simulato)");
            return false;
        case Fault::PowerCut:
            cutPower();
            return refuse(error, false);
        default:
            m_stopped = true;
            return refuse(error, false);
        }
    }

    static Identity identity(int descriptor)
    {
        struct stat info {
        };
        ::fstat(descriptor, &info);
        return {info.st_dev, info.st_ino};
    }

    void remember(int descriptor, std::int64_t offset, std::int64_t size)
    {
        if (m_plan.fault != Fault::PowerCut || size <= 0)
            return;
        auto [file, first] = m_unflushed.try_emplace(identity(descriptor));
        if (first) {
            file->second.descriptor = ::dup(descriptor);
            struct stat info {
            };
            ::fstat(descriptor, &info);
            file->second.sizeBefore = info.st_size;
        }
        Unflushed write{offset, size, QByteArray(size, '\0')};
        QString ignored;
        const std::int64_t read = FileIo::readAt(descriptor, offset, write.before.data(), size, ignored);
        write.before.truncate(static_cast<qsizetype>(std::max<std::int64_t>(read, 0)));
        file->second.writes.push_back(std::move(write));
    }

    void forget(Identity identity)
    {
        if (const auto file = m_unflushed.find(identity); file != m_unflushed.end()) {
            ::close(file->second.descriptor);
            m_unflushed.erase(file);
        }
    }

    // Newest write first, each sector of a file goes back some way (or not at all): back past a
    // write only if back past every newer one.
    void cutPower()
    {
        for (auto& [identity, file] : m_unflushed) {
            std::set<std::int64_t> reached;
            for (auto write = file.writes.rbegin(); write != file.writes.rend(); ++write) {
                const std::int64_t end = write->offset + write->size;
                for (std::int64_t sector = write->offset / Sector; sector * Sector < end; ++sector) {
                    if (reached.count(sector))
                        continue;
                    if (m_random() % 2) {
                        reached.insert(sector);
                        continue;
                    }
                    const std::int64_t from = std::max(write->offset, sector * Sector);
                    const std::int64_t to = std::min(end, (sector + 1) * Sector);
                    QByteArray old(static_cast<qsizetype>(to - from), '\0');
                    const std::int64_t known =
                        std::clamp<std::int64_t>(write->before.size() - (from - write->offset), 0, to - from);
                    if (known > 0)
                        std::copy_n(write->before.constData() + (from - write->offset), known, old.data());
                    QString ignored;
                    (void)FileIo::writeAt(file.descriptor, from, old.constData(), old.size(), ignored);
                }
            }
            // A file made during the operation whose first sector never reached the disk.
            char start[HeaderSize] = {};
            QString ignored;
            if (m_plan.lostHeaderEmptiesNewFiles && file.sizeBefore == 0 &&
                FileIo::readAt(file.descriptor, 0, start, HeaderSize, ignored) > 0 &&
                std::all_of(std::begin(start), std::end(start), [](char c) { return c == 0; }))
                (void)::ftruncate(file.descriptor, 0);
        }
        forgetUnflushed();
        m_stopped = true;
    }

    void forgetUnflushed()
    {
        while (!m_unflushed.empty())
            forget(m_unflushed.begin()->first);
    }

    Plan m_plan;
    std::mt19937_64 m_random;
    long m_counted = 0;
    std::vector<Call> m_calls;
    std::vector<QString> m_flushedFolders;
    bool m_triggered = false;
    bool m_stopped = false;
    std::map<Identity, File> m_unflushed;
    std::vector<QString> m_struck;
    std::set<Identity> m_headers; // files whose header was written since their last flush
};

} // namespace sostavo::test

#endif
