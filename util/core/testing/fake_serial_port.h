#pragma once
// A serial receiver for tests: a pseudo-terminal pair in raw mode. The test
// writes on the master as the device would; the port under test opens the
// slave by its path (directly, or through a symlink as a udev name would
// be). Unplugging closes the master, so the port's reader sees a hang-up.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>

struct FakeSerialPort {
    int master = -1;
    int slave = -1;
    QString path;  // empty when no pseudo-terminal could be had

    FakeSerialPort()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        path = QString::fromLocal8Bit(name);
        termios raw{};
        ::tcgetattr(master, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master, TCSANOW, &raw);
    }
    ~FakeSerialPort()
    {
        Unplug();
        if (slave >= 0) ::close(slave);
    }
    FakeSerialPort(const FakeSerialPort&) = delete;
    FakeSerialPort& operator=(const FakeSerialPort&) = delete;

    // Writes every byte, as far as the terminal takes them.
    void Write(const QByteArray& bytes) const
    {
        qsizetype done = 0;
        while (master >= 0 && done < bytes.size()) {
            const ssize_t n =
                ::write(master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
    }
    // The receiver goes away.
    void Unplug()
    {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

// Runs the event loop (the port's notifications are posted) until `done`
// holds or `ms` milliseconds pass; whether it holds.
inline bool SpinUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;
        if (t.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
