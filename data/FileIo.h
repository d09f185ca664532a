#pragma once
// The few system calls through which every byte the program writes reaches the disk: positioned
// writes into the tables and the journal, appends to the journal, and the flushes that make them
// durable. They go through one replaceable object so that a test can stand in for a disk that
// stops taking writes at any chosen moment (a power cut, a full disk) and then check what a
// later recovery makes of the files.
#include <QString>
#include <cstdint>

namespace sostavo
{

class FileIo
{
  public:
    virtual ~FileIo() = default;
    // Writes size bytes at offset; the bytes written (all of them, retrying short writes), or -1
    // with the reason in error. Never extends the meaning of a short write: callers check.
    virtual std::int64_t writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                                 QString& error);
    // fdatasync / FlushFileBuffers; false with the reason in error.
    virtual bool sync(int descriptor, QString& error);
};

// The object in use; the system's own unless a test installed another.
FileIo& fileIo();
// Installs io for this process (nullptr: the system's own again). For tests.
void setFileIo(FileIo* io);

// Reads size bytes at offset; the number read (short at the end of the file), -1 on error.
std::int64_t readAt(int descriptor, std::int64_t offset, char* data, std::int64_t size);

} // namespace sostavo
