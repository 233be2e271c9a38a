#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <clocale>

// Every test program runs inside one application object and a private
// configuration folder, so no test can read or write the user's settings.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test left running on real time (a retry wait, a connection
    // attempt) ends here rather than being cut off at exit, where the leak
    // checker would take its suspended coroutines for leaks.
    QDeadlineTimer settle(std::chrono::milliseconds(1500));
    while (!settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return result;
}
