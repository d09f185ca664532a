#pragma once
// What a file or a folder is, whatever its spelling: the device and inode on POSIX systems, the
// volume serial number and file index on Windows. Two paths that reach the same file (a symbolic
// link, a bind mount, a mapped drive and its UNC path, another letter case on a system that
// ignores it, a folder moved) have the same identity; a copy has another.
#include <QJsonObject>
#include <QString>
#include <cstdint>

namespace sostavo
{

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t birth = 0; // nanoseconds since 1970; 0 when the system does not tell
    bool known = false;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.known && b.known && a.device == b.device && a.file == b.file &&
               (a.birth == 0 || b.birth == 0 || a.birth == b.birth);
    }

    // As kept in a journal: two decimal strings (a JSON number could not hold 64 bits exactly).
    QJsonObject toJson() const;
    static FileIdentity fromJson(const QJsonObject& object);
};

// The identity of what path names, following symbolic links; unknown when it cannot be reached.
FileIdentity fileIdentity(const QString& path);
// The identity of the file open on a C runtime descriptor.
FileIdentity descriptorIdentity(int descriptor);

// Whether the process with this id is running on this computer (a process we may not signal
// still counts as running). With the start time processStartTime gave for it, a process that
// took the id over since (the id reused after the first ended) does not count.
bool processRunning(std::int64_t pid, std::int64_t startTime = 0);
// When the process with this id started, in the system's own units (clock ticks since boot on
// Linux, 100-nanosecond units since 1601 on Windows); 0 when it cannot be told.
std::int64_t processStartTime(std::int64_t pid);

} // namespace sostavo
