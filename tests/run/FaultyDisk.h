#pragma once
// A disk that fails when told: the stand-in for the system's FileIo in the fault tests. Every write,
// flush and folder flush of the program is counted; an armed plan names the counted call that
// fails and how:
//   NoSpace     the call fails (a write may leave a prefix of its bytes that ends on a 512-byte
//               boundary of the file); later calls work
//   FlushError  a flush fails (EIO); later calls work, and the unflushed bytes stay in the cache
//   Torn        a write leaves a prefix that ends on a 512-byte boundary of the file (a 40-byte
//               header at offset 0 is never torn), and the process stops there
//   Stop        the process stops there: this call and every later one fail, nothing else changes
//   PowerCut    the process stops and the machine with it: of every byte written during the armed
//               operation and not yet flushed, each 512-byte sector of the file may or may not
//               have reached the disk
// A NoSpace or FlushError may strike again every `every` counted calls after the first (a disk
// that stays full). Flushes never reach the system: what is durable is what this class says.
//
// A file is known by its device and inode: POSIX systems only.
#include "data/FileIo.h"

#include <QByteArray>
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
    enum class Fault { None, NoSpace, FlushError, Torn, Stop, PowerCut };
    enum Call : unsigned { Write = 1, Flush = 2, FolderFlush = 4, AnyCall = 7 };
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
    }
    // Every counted call of the operation, in order.
    const std::vector<Call>& calls() const { return m_calls; }
    bool triggered() const { return m_triggered; }
    bool stopped() const { return m_stopped; } // the process is gone
    long counted() const { return m_counted; }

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
        if (strikes(FolderFlush))
            return fail(error);
        m_flushedFolders.push_back(folder);
        return true;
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

    // How much of a write goes in when it goes in part: up to a sector boundary inside it, or none.
    std::int64_t cut(std::int64_t offset, std::int64_t size)
    {
        std::vector<std::int64_t> cuts{offset};
        for (std::int64_t boundary = (offset / Sector + 1) * Sector; boundary < offset + size;
             boundary += Sector)
            cuts.push_back(boundary);
        return cuts[m_random() % cuts.size()] - offset;
    }

    bool strikes(Call call)
    {
        if (!(m_plan.calls & call))
            return false;
        ++m_counted;
        m_calls.push_back(call);
        if (m_plan.fault == Fault::None || m_counted < m_plan.at)
            return false;
        const long since = m_counted - m_plan.at;
        if (since != 0 && (m_plan.every <= 0 || since % m_plan.every != 0 ||
                           (m_plan.fault != Fault::NoSpace && m_plan.fault != Fault::FlushError)))
            return false;
        m_triggered = true;
        return true;
    }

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
        const std::int64_t read = readAt(descriptor, offset, write.before.data(), size);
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
            if (m_plan.lostHeaderEmptiesNewFiles && file.sizeBefore == 0 &&
                readAt(file.descriptor, 0, start, HeaderSize) > 0 &&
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
    std::set<Identity> m_headers; // files whose header was written since their last flush
};

} // namespace sostavo::test

#endif
