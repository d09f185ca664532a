#pragma once
// Exclusive use of the files of one table (the "family": .DB, .PX, .Xnn/.Ynn, .XGn/.YGn, .MB,
// .VAL) for as long as a run writes into it, so that the invoicing program can neither have the
// table open when the run starts nor open it while records are being patched.
//
// What each failure means is decided once (TableFamilyLock.cpp), over the calls of each platform
// (TableFamilyLockCalls.h):
//
// Windows (TableFamilyLock_win.cpp): every file is opened through the native API with share
// mode 0 and the handles are held; an open fails with a sharing violation while any process, on
// this computer or through a file server on any other, has the file open.
//
// Linux and other POSIX systems (TableFamilyLock_posix.cpp): every file is opened and locked whole with
// an exclusive open-file-description lock (fcntl F_OFD_SETLK). We use fcntl locks rather than
// flock because fcntl record locks are what the other programs that may reach these files take:
// Samba maps a Windows client's byte-range locks onto them, Wine implements LockFile with them,
// and NFS forwards them to the server; flock locks are invisible to all three. The OFD flavour
// (not classic F_SETLK) keeps the lock tied to our descriptor, so this program reading the same
// file through another descriptor and closing it does not silently drop the lock. Advisory locks
// only stop programs that look for them; the directory lock files below are the extra signal.
//
// Directory lock files (PARADOX.LCK, PDOXUSRS.LCK next to the table): opened read-only when
// present, never created, written or deleted; only a lock (POSIX) or an open (Windows) held on
// one of them by someone else refuses the run. Their mere presence proves nothing: the engine
// often leaves them behind.
//
// Free of Qt so that the Windows branch compiles on its own.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sostavo
{

class TableFamilyLock
{
  public:
    enum class Outcome {
        Locked,        // every file of the family is held until release()
        InUse,         // another program has `file` open or locked
        LockFileHeld,  // a directory lock file (`file`) is held by a running session
        TableReadOnly, // the table file (the first one) cannot be opened for writing
        CannotOpen,    // `file` cannot be opened at all
    };
    struct Result {
        Outcome outcome = Outcome::Locked;
        std::filesystem::path file;
        int systemError = 0; // errno on POSIX, GetLastError() on Windows; 0 when not applicable
    };

    TableFamilyLock() = default;
    ~TableFamilyLock(); // releases
    TableFamilyLock(const TableFamilyLock&) = delete;
    TableFamilyLock& operator=(const TableFamilyLock&) = delete;

    // familyFiles[0] is the table file, which must open for writing; the other family files are
    // held read-write where allowed, else read-only. directoryLockFiles are checked, not held.
    // Anything but Locked leaves nothing open.
    Result acquire(const std::vector<std::filesystem::path>& familyFiles,
                   const std::vector<std::filesystem::path>& directoryLockFiles);
    void release() noexcept;
    bool held() const { return !m_descriptors.empty(); }

    // A C runtime file descriptor on family file i, valid while the lock is held. The store reads
    // and writes the table through it: on Windows not even this program can open the file again.
    int descriptor(std::size_t file) const { return m_descriptors.at(file); }

  private:
    std::vector<int> m_descriptors; // on Windows each owns its share-mode-0 handle
};

} // namespace sostavo
