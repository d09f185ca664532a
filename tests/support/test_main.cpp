// Shared entry point of every test program: a QCoreApplication (or QApplication for the
// window's tests) exists for the whole run, as in the program itself.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef SOSTAVO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // Tests never need a display; test discovery runs the program without ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The run journals go to the user's data location: never the real one from a test. Programs
    // the tests start inherit the same folder.
    QTemporaryDir dataHome(QDir::tempPath() + QStringLiteral("/sostavo-test-data-XXXXXX"));
    if (dataHome.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
