// The decision of the table-family lock, the same on every platform, over the calls of
// TableFamilyLockCalls.h: which outcome each failure of an open or a lock means.
#include "data/platform/TableFamilyLock.h"

#include "data/platform/TableFamilyLockCalls.h"

namespace sostavo
{

TableFamilyLock::~TableFamilyLock()
{
    release();
}

TableFamilyLock::Result TableFamilyLock::acquire(const std::vector<std::filesystem::path>& familyFiles,
                                                 const std::vector<std::filesystem::path>& directoryLockFiles)
{
    using namespace lockcalls;
    release();
    const auto refuse = [this](Outcome outcome, const std::filesystem::path& file, int error) {
        release();
        return Result{outcome, file, error};
    };

    for (std::size_t i = 0; i < familyFiles.size(); ++i) {
        const std::filesystem::path& path = familyFiles[i];
        bool writable = true;
        int error = 0;
        int fd = openFamilyFile(path, true, error);
        if (fd < 0) {
            if (openMeansInUse(error))
                return refuse(Outcome::InUse, path, error);
            if (!meansNoWriteRight(error))
                return refuse(Outcome::CannotOpen, path, error);
            if (i == 0)
                return refuse(Outcome::TableReadOnly, path, error);
            // An index or memo file we may not write is never written; held for reading alone, it
            // still keeps writers out (a shared lock, or share mode 0).
            fd = openFamilyFile(path, false, error);
            if (fd < 0)
                return refuse(openMeansInUse(error) ? Outcome::InUse : Outcome::CannotOpen, path, error);
            writable = false;
        }
        m_descriptors.push_back(fd);
        if (const int lockError = lockWhole(fd, writable); lockError != 0)
            return refuse(lockMeansInUse(lockError) ? Outcome::InUse : Outcome::CannotOpen, path, lockError);
    }

    for (const std::filesystem::path& path : directoryLockFiles) {
        int error = 0;
        if (lockFileHeld(path, error))
            return refuse(Outcome::LockFileHeld, path, error);
    }
    return Result{};
}

void TableFamilyLock::release() noexcept
{
    for (const int fd : m_descriptors)
        lockcalls::closeFamilyFile(fd);
    m_descriptors.clear();
}

} // namespace sostavo
