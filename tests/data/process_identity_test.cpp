// A live run is told by its process: the id alone could have been taken over by another process
// since, so the start time recorded beside it must match too.
#include "data/platform/FileIdentity.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

TEST(ProcessIdentity, AProcessIsTheOneRecordedOnlyWhileItsStartTimeMatches)
{
    const std::int64_t self = QCoreApplication::applicationPid();
    const std::int64_t start = processStartTime(self);
    ASSERT_NE(start, 0) << "this system tells when a process started";
    EXPECT_EQ(processStartTime(self), start) << "the same every time it is asked";
    EXPECT_TRUE(processRunning(self, start));
    EXPECT_TRUE(processRunning(self)) << "a journal that recorded no start time: the id alone";
    EXPECT_FALSE(processRunning(self, start + 1)) << "the id taken over by a later process";
    EXPECT_FALSE(processRunning(0, start));
}

} // namespace
} // namespace sostavo::test
