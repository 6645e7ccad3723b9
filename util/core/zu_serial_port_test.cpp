/*
 * Runs ZuSerialPort against temporary files and pseudo-terminals that stand for receivers. Bytes
 * written to a FakeSerialPort pass through the port's reader thread into its receive buffer, and
 * the notifications reach an Owner on the test thread while the test waits in SpinUntil. Tests
 * that read data therefore wait for a condition instead of assuming that a write has already
 * arrived. The usual order is Open, Configure, StartReader, traffic, then Close or destruction.
 * Settings are checked twice, as termios flags from MakeTermios and as stty reports them for the
 * open device.
 */
#include "util/core/zu_serial_port.h"

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/posted_messages.h"
#include "platform/core/system_error.h"
#include "util/core/testing/fake_serial_port.h"
#include "util/core/zu_profile.h"

// POSIX leaves this declaration to the program; posix_spawnp below needs it to hand our
// environment to stty.
extern char** environ;

namespace {

// Given to Open as the message number and expected back as the id of the posted notifications.
constexpr uint32_t kWmGpsSerialData = 0x551;

// Keeps the notifications in arrival order. They are posted to the thread that owns this object,
// so the tests read got without a lock.
class Owner : public MessageReceiver {
public:
    std::vector<PostedMessage> got;

protected:
    intptr_t OnMessage(PostedMessage& m) override
    {
        got.push_back(m);
        return 0;
    }
};

// `stty -a` run on a descriptor of ours (the port holds the device
// exclusively, so stty gets it as its standard input).
QString SttyOn(int fd)
{
    // An empty result means that the pipe or the spawn failed or that stty wrote nothing; the
    // caller asserts on it before looking for settings.
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the port becomes standard input and the pipe's write end standard output. The
    // read end is closed there because only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The spawn call takes pointers to non-const char, so the arguments are writable arrays and
    // not string literals.
    char arg0[] = "stty";
    char arg1[] = "-a";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "stty", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent has just closed its own write end. While it stayed open, read would never report
    // end of file and the loop below would not finish.
    QByteArray text;
    char buf[512];
    ssize_t n;
    while (rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, n);
    ::close(out[0]);
    // The child is reaped after its output is drained; waiting first could hang if stty filled the
    // pipe.
    if (rc == 0) ::waitpid(pid, nullptr, 0);
    return QString::fromLocal8Bit(text);
}

// Gives each test an application object, which posted messages need, and a settings file in a
// temporary folder, so no test sees the user's port choices.
class ZuSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt allows one application object at a time, so an existing one is used and app then
        // stays null.
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        ZuProfile::SetFileName(dir.filePath(QStringLiteral("kiv2.ini")));
    }
    void TearDown() override { ZuProfile::SetFileName(); }

    // QCoreApplication keeps references to argc and argv for its whole life. They are declared
    // before app and so destroyed after it; keep that order.
    int argc = 1;
    char name[16] = "serial_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
};

TEST_F(ZuSerialPortTest, PortNamesMapToDevices)
{
    // Default order: USB adapters, then the built-in ports, each by number.
    QTemporaryDir dev;
    // ttyS10 beside ttyS2 tells numeric order from text order, which would put ttyS10 first.
    // ttySx, tty0 and ttyS lack a known prefix followed by a number and must be left out.
    for (const char* n :
         {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0", "ttySx", "tty0", "ttyS"})
        QFile(dev.filePath(QLatin1String(n))).open(QIODevice::WriteOnly);
    const QStringList found = ZuSerialPort::SerialDevices(dev.path());
    QStringList names;
    for (const QString& p : found) names.push_back(p.section(u'/', -1));
    EXPECT_EQ(names, QStringList({"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS2", "ttyS10"}));

    // One key, COM3, has to serve both the prefixed spelling and the lower-case one. The
    // /dev/pts/7 path below has no setting and comes back unchanged.
    ZuProfile::WriteString(QStringLiteral("SerialPort"), QStringLiteral("COM3"), QStringLiteral("/dev/gps0"));
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("\\\\.\\COM3")), QStringLiteral("/dev/gps0"));
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("com3")), QStringLiteral("/dev/gps0"));
    EXPECT_EQ(ZuSerialPort::DevicePath(QStringLiteral("/dev/pts/7")), QStringLiteral("/dev/pts/7"));
    // A number nobody chose names no device, whatever the machine has (the
    // n-th one changes as adapters come and go), and opens none.
    for (const char* name : {"\\\\.\\COM1", "COM2", "COM99"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZuSerialPort::DevicePath(QLatin1String(name)), QString());
        ZuSerialPort port;
        EXPECT_FALSE(port.Open(QLatin1String(name), nullptr, kWmGpsSerialData, 0));
        // The error is read straight after Open, before another call can replace it.
        EXPECT_EQ(SystemError::LastError(), SystemError::kInvalidName);
        EXPECT_FALSE(port.IsOpen());
    }
    EXPECT_TRUE(
        ZuSerialPort::OpenErrorText(SystemError::kInvalidName).contains(QStringLiteral("選ばれていません")));
}

TEST_F(ZuSerialPortTest, OpenFailures)
{
    ZuSerialPort port;
    EXPECT_FALSE(port.Open(dir.filePath(QStringLiteral("no-such-tty")), nullptr, kWmGpsSerialData, 0));
    EXPECT_EQ(SystemError::LastError(), SystemError::kFileNotFound);
    EXPECT_FALSE(port.IsOpen());
    // After a failed Open there is no descriptor, so both calls must report false.
    EXPECT_FALSE(port.Configure(4800, 8, 0, 0));
    EXPECT_FALSE(port.StartReader());
    // A plain file is not a serial device.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile(plain).open(QIODevice::WriteOnly);
    EXPECT_FALSE(port.Open(plain, nullptr, kWmGpsSerialData, 0));
    EXPECT_FALSE(port.IsOpen());
    // Close has to do nothing on a port that never opened, and again when repeated.
    port.Close();
    port.Close();
}

// MakeTermios is static and works on a plain structure, so this test needs neither the fixture nor
// a device.
TEST(ZuSerialPortFraming, SettingsForEveryFraming)
{
    struct Case {
        int baud, bits, parity, stop;
        speed_t speed;
        tcflag_t size, parityBits;
        bool twoStops;
    };
    // Only a stop value of 2 gives two stop bits, so 0, 1, 3 and -1 all expect one. Mark and space
    // parity both use CMSPAR; PARODD is what tells mark from space.
    const Case cases[] = {
        {4800, 8, 0, 0, B4800, CS8, 0, false},
        {38400, 8, 0, 1, B38400, CS8, 0, false},
        {4800, 7, 2, 2, B4800, CS7, PARENB, true},
        {38400, 8, 1, 3, B38400, CS8, PARENB | PARODD, false},  // 1.5 stop bits: one
        {9600, 8, 3, 2, B9600, CS8, PARENB | PARODD | CMSPAR, true},
        {115200, 6, 4, -1, B115200, CS6, PARENB | CMSPAR, false},
        {300, 5, 0, 2, B300, CS5, 0, true},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure text: 4800 baud, parity 2, stop 2 shows
        // as 480022.
        SCOPED_TRACE(c.baud * 100 + c.parity * 10 + c.stop);
        termios tio{};
        // The flags start out set, so the checks below prove that MakeTermios clears them; from a
        // zeroed structure they would pass even if it did nothing.
        tio.c_iflag = IXON | IXOFF | ICRNL;
        tio.c_lflag = ICANON | ECHO;
        tio.c_cflag = CRTSCTS | HUPCL;
        ASSERT_TRUE(ZuSerialPort::MakeTermios(tio, c.baud, c.bits, c.parity, c.stop));
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops);
        // Parity is checked exactly when there is one; no flow control; raw.
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parity != 0);
        EXPECT_EQ(tio.c_cflag & (CRTSCTS | CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(tio.c_cflag & HUPCL, tcflag_t(HUPCL));  // what the device had stays
    }
    termios tio{};
    // Each call has one bad value: a rate without a speed constant, sizes just outside 5 to 8, and
    // parities just outside 0 to 4.
    EXPECT_FALSE(ZuSerialPort::MakeTermios(tio, 4801, 8, 0, 0));
    EXPECT_FALSE(ZuSerialPort::MakeTermios(tio, 4800, 9, 0, 0));
    EXPECT_FALSE(ZuSerialPort::MakeTermios(tio, 4800, 4, 0, 0));
    EXPECT_FALSE(ZuSerialPort::MakeTermios(tio, 4800, 8, 5, 0));
    EXPECT_FALSE(ZuSerialPort::MakeTermios(tio, 4800, 8, -1, 0));
}

TEST_F(ZuSerialPortTest, ConfigureSetsTheDevice)
{
    // The receivers' framings, checked on the device by stty.
    struct Case {
        int baud, stop;
        const char* speed;
        const char* cstopb;
    };
    // The space in " cstopb" matters: without it the text would also match "-cstopb", the opposite
    // setting. The same holds for " clocal" and " cread" below, and the space after "-echo " keeps
    // options such as -echoe from matching.
    const Case cases[] = {
        {4800, 0, "speed 4800 baud", "-cstopb"},
        {38400, 0, "speed 38400 baud", "-cstopb"},
        {38400, 2, "speed 38400 baud", " cstopb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud + c.stop);
        FakeSerialPort pty;
        ZuSerialPort port;
        ASSERT_TRUE(port.Open(pty.path, nullptr, kWmGpsSerialData, 0));
        ASSERT_TRUE(port.Configure(c.baud, 8, 0, c.stop));
        const QString stty = SttyOn(port.Descriptor());
        ASSERT_FALSE(stty.isEmpty());
        for (const char* want : {c.speed, " cs8", "-parenb", c.cstopb, "-crtscts", "-ixon", "-ixoff",
                                 "-icanon", "-echo ", "-inpck", " clocal", " cread"})
            EXPECT_TRUE(stty.contains(QLatin1String(want))) << want << "\n" << stty.toStdString();
    }
    // A device that cannot hold the framing (a pseudo-terminal has no
    // parity) refuses it, and the port stays open.
    FakeSerialPort pty;
    ZuSerialPort port;
    ASSERT_TRUE(port.Open(pty.path, nullptr, kWmGpsSerialData, 0));
    EXPECT_FALSE(port.Configure(4800, 7, 2, 0));
    EXPECT_FALSE(port.Configure(4801, 8, 0, 0));
    EXPECT_TRUE(port.IsOpen());
    // A refused setting must not spoil the port for a later valid one.
    EXPECT_TRUE(port.Configure(4800, 8, 0, 0));
}

TEST_F(ZuSerialPortTest, SentencesReachTheOwnerInOrder)
{
    FakeSerialPort pty;
    Owner owner;
    ZuSerialPort port;
    ASSERT_TRUE(port.Open(pty.path, &owner, kWmGpsSerialData, 77));
    ASSERT_TRUE(port.Configure(4800, 8, 0, 0));
    ASSERT_TRUE(port.StartReader());
    EXPECT_TRUE(port.IsReading());

    const QByteArray gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    const QByteArray vdm = "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\r\n";
    pty.Write(gga);
    // Waiting for the first notification before the second write makes the sentences arrive as
    // separate traffic, so their order across reads is tested.
    ASSERT_TRUE(SpinUntil([&] { return !owner.got.empty(); }));
    pty.Write(vdm);

    // Drain in small pieces: partial reads keep the rest in order.
    QByteArray all;
    // Seven bytes is shorter than either sentence, so each one takes several calls.
    char piece[7];
    ASSERT_TRUE(SpinUntil([&] {
        int n;
        while ((n = port.ReadReceived(piece, sizeof piece)) > 0) {
            EXPECT_LE(n, int(sizeof piece));
            all.append(piece, n);
        }
        return all.size() >= gga.size() + vdm.size();
    }));
    // The wait ends at or above the expected size; this comparison then catches duplicated or
    // reordered bytes.
    EXPECT_EQ(all, gga + vdm);
    EXPECT_EQ(port.ReadReceived(piece, sizeof piece), 0);
    for (const PostedMessage& m : owner.got) {
        EXPECT_EQ(m.id, kWmGpsSerialData);
        // Equality, not a bit test: clean traffic must not carry kEvErr.
        EXPECT_EQ(m.wparam, uintptr_t(ZuSerialPort::kEvRxChar));
        EXPECT_EQ(m.lparam, 77);
    }

    // A larger maxLength than held returns what is held.
    pty.Write("abc");
    char big[100];
    int n = 0;
    ASSERT_TRUE(SpinUntil([&] { return (n = port.ReadReceived(big, sizeof big)) > 0; }));
    all = QByteArray(big, n);
    // Even three bytes may be split over two reads, so the rest is collected until all are there.
    ASSERT_TRUE(SpinUntil([&] {
        n = port.ReadReceived(big, sizeof big);
        all.append(big, n);
        return all.size() >= 3;
    }));
    EXPECT_EQ(all, QByteArray("abc"));
    port.Close();
    EXPECT_FALSE(port.IsReading());
    EXPECT_FALSE(port.IsOpen());
    port.Close();
}

TEST_F(ZuSerialPortTest, BoundedBufferKeepsTheNewestBytes)
{
    FakeSerialPort pty;
    Owner owner;
    ZuSerialPort port;
    port.SetReceiveLimit(16);
    ASSERT_TRUE(port.Open(pty.path, &owner, kWmGpsSerialData, 1));
    ASSERT_TRUE(port.Configure(38400, 8, 0, 0));
    ASSERT_TRUE(port.StartReader());
    const QByteArray bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 bytes
    pty.Write(bytes);
    // Nothing is drained meanwhile, so 40 bytes against a limit of 16 drop 24 however the reads
    // are split. Reaching that count also shows that the last byte has arrived.
    ASSERT_TRUE(SpinUntil([&] { return port.DroppedBytes() == 24; }));
    char out[64];
    // ReadReceived runs as an argument, before the constructor copies from out. The survivors are
    // "opqrstuvwxyzABCD".
    EXPECT_EQ(QByteArray(out, port.ReadReceived(out, sizeof out)), bytes.right(16));
    // The owner heard that bytes were lost.
    ASSERT_TRUE(SpinUntil([&] {
        for (const PostedMessage& m : owner.got)
            if (m.wparam & ZuSerialPort::kEvErr) return true;
        return false;
    }));
}

TEST_F(ZuSerialPortTest, DestroyedOwnerGetsNothingAndBytesWait)
{
    FakeSerialPort pty;
    auto owner = std::make_unique<Owner>();
    ZuSerialPort port;
    ASSERT_TRUE(port.Open(pty.path, owner.get(), kWmGpsSerialData, 0));
    ASSERT_TRUE(port.Configure(4800, 8, 0, 0));
    ASSERT_TRUE(port.StartReader());
    // The owner goes while the reader is running and before any data, so the notification has no
    // receiver but the bytes must still be buffered.
    owner.reset();
    pty.Write("$GPRMC\r\n");
    char out[32];
    int got = 0;
    ASSERT_TRUE(SpinUntil([&] {
        // Each call appends behind what is already there and offers only the space left in out.
        got += port.ReadReceived(out + got, int(sizeof out) - got);
        return got == 8;
    }));
    EXPECT_EQ(QByteArray(out, got), QByteArray("$GPRMC\r\n"));
}

TEST_F(ZuSerialPortTest, ReaderErrorIsPostedOnce)
{
    FakeSerialPort pty;
    Owner owner;
    ZuSerialPort port;
    ASSERT_TRUE(port.Open(pty.path, &owner, kWmGpsSerialData, 5));
    ASSERT_TRUE(port.StartReader());
    pty.Write("xy");
    // Besides proving that data arrived, this makes got non-empty, which back() in the next wait
    // requires.
    ASSERT_TRUE(SpinUntil([&] { return !owner.got.empty(); }));
    pty.Unplug();  // the receiver is unplugged
    ASSERT_TRUE(SpinUntil([&] { return owner.got.back().wparam == uintptr_t(-1); }));
    EXPECT_NE(owner.got.back().lparam, 0);
    // The bytes received before the error stay.
    char out[4];
    EXPECT_EQ(port.ReadReceived(out, 4), 2);
    // The condition is never true, so the wait runs its full time and gives a second error message
    // the chance to show up.
    SpinUntil([] { return false; }, 100);
    int errors = 0;
    for (const PostedMessage& m : owner.got) errors += m.wparam == uintptr_t(-1);
    EXPECT_EQ(errors, 1);
    port.Close();
}

TEST_F(ZuSerialPortTest, CloseDuringTrafficStopsTheReader)
{
    // Rounds 0 and 1 stop the reader through Close, round 2 through the destructor.
    for (int round = 0; round < 3; ++round) {
        FakeSerialPort pty;
        Owner owner;
        std::atomic<bool> stop{false};
        auto port = std::make_unique<ZuSerialPort>();
        ASSERT_TRUE(port->Open(pty.path, &owner, kWmGpsSerialData, 0));
        ASSERT_TRUE(port->Configure(38400, 8, 0, 0));
        ASSERT_TRUE(port->StartReader());
        ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
        // The master was just made non-blocking: once the port stops reading, a full terminal
        // makes write fail instead of block, so the feeder gets back to its stop check. From here
        // to the join use EXPECT, not ASSERT, because returning with a joinable thread terminates
        // the program.
        std::thread feeder([&] {
            const QByteArray line = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r\n";
            while (!stop)
                if (::write(pty.master, line.constData(), size_t(line.size())) < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        SpinUntil([&] { return owner.got.size() > 3; }, 2000);
        QElapsedTimer t;
        t.start();
        if (round == 2)
            port.reset();  // no Close: the destructor stops the reader
        else
            port->Close();
        EXPECT_LT(t.elapsed(), 1000);
        // Set only after the port has closed, so that closing happens under traffic. The join must
        // come before pty is destroyed, since the feeder uses its descriptor.
        stop = true;
        feeder.join();
        QCoreApplication::processEvents();
    }
}

}  // namespace
