// A million AIS sentences (position reports of types 1-3, two-sentence
// type 5 static reports, class B type 18 and type 24 parts A and B) from a
// few thousand vessels, through AisMessageDecoder::Decode into one target
// table, as the AIS monitor and the log replay decode them. Beside it, in
// the same run, gpsd's decoder (gpsdecode, package gpsd-clients) over the
// same sentences from a file: what a user would otherwise run. Both report
// messages per second; the gpsdecode figure includes its JSON output.

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/nav/ais_decoder.h"

namespace {

// Counts lines, not messages: a type 5 report takes two of them.
constexpr int kSentences = 1'000'000;
constexpr int kVessels = 4000;

// Builds a message as a string of '0' and '1' characters, highest bit of each field first. Fields
// have no separators, so the order and widths of the calls are the message layout.
class Bits {
public:
    // Appends the low n bits of v and drops the higher ones: U(5, 6) appends 000101.
    void U(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) bits_.push_back((v >> i) & 1 ? '1' : '0');
    }
    // Two's complement cut to n bits: S(-1, 8) appends eight ones. Width 32 is handled apart
    // because shifting a 32-bit 1 by 32 is undefined; 0 - 1 in unsigned arithmetic gives the full
    // mask.
    void S(int32_t v, int n) { U(static_cast<uint32_t>(v) & ((n == 32 ? 0 : 1u << n) - 1), n); }
    // Six-bit AIS text of exactly n characters: longer text is cut, shorter text is padded with
    // '@', which codes as 0. 'A' (65) becomes 1, while a space (32) and digits keep their value.
    // Lower case has no code of its own here, so callers pass capitals.
    void Text(const char* t, int n)
    {
        for (int i = 0; i < n; ++i) {
            const char c = *t ? *t++ : '@';
            U(static_cast<uint32_t>(c >= 64 ? c - 64 : c), 6);
        }
    }
    // The armoured payload and its fill bits.
    std::string Payload(int& fill) const
    {
        std::string b = bits_;
        // Zero bits needed to reach a multiple of six. The type 5 report has 424 bits, so 2 are
        // added and 71 characters come out; the other kinds have 168 bits and need none.
        fill = static_cast<int>((6 - b.size() % 6) % 6);
        b.append(static_cast<size_t>(fill), '0');
        std::string out;
        for (size_t i = 0; i < b.size(); i += 6) {
            const int v = std::stoi(b.substr(i, 6), nullptr, 2);
            // AIS armouring: 0 to 39 become '0' to 'W', 40 to 63 become '`' to 'w', skipping the
            // characters between.
            out.push_back(static_cast<char>(v < 40 ? v + 48 : v + 56));
        }
        return out;
    }

private:
    std::string bits_;
};

std::string Sentence(int total, int number, const char* seq, const std::string& payload, int fill)
{
    char body[256];
    std::snprintf(body, sizeof body, "AIVDM,%d,%d,%s,A,%s,%d", total, number, seq, payload.c_str(), fill);
    // The checksum is the XOR of everything between '!' and '*', which is why body is composed
    // without either.
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    char line[300];
    std::snprintf(line, sizeof line, "!%s*%02X", body, sum);
    return line;
}

const std::vector<std::string>& Sentences()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        // One spare place: a type 5 report added when a single line is still wanted brings the
        // total to 1,000,001.
        out.reserve(kSentences + 1);
        std::mt19937 rng(11);
        int seq = 0;
        while (static_cast<int>(out.size()) < kSentences) {
            const uint32_t mmsi = 431000000u + rng() % kVessels;
            const int32_t lon = static_cast<int32_t>(139 * 600000 + rng() % 1200000);
            const int32_t lat = static_cast<int32_t>(34 * 600000 + rng() % 1200000);
            // Sets the mix: of 20 values, 14 give a position report, 2 a type 5, 2 a type 18, and
            // 18 and 19 give parts A and B of type 24.
            const uint32_t kind = rng() % 20;
            Bits b;
            int fill = 0;
            if (kind < 14) {  // types 1-3
                // The comma operator runs left to right, so both the field order and the order of
                // the random draws are fixed.
                b.U(1 + kind % 3, 6), b.U(0, 2), b.U(mmsi, 30), b.U(0, 4), b.S(0, 8), b.U(rng() % 300, 10);
                b.U(0, 1), b.S(lon, 28), b.S(lat, 27), b.U(rng() % 3600, 12), b.U(rng() % 360, 9);
                b.U(30, 6), b.U(0, 4), b.U(0, 1), b.U(0, 1), b.U(0, 19);
                out.push_back(Sentence(1, 1, "", b.Payload(fill), fill));
            } else if (kind < 16) {  // type 5, two sentences
                b.U(5, 6), b.U(0, 2), b.U(mmsi, 30), b.U(0, 2), b.U(9000000 + mmsi % 1000000, 30);
                b.Text("JD1234", 7), b.Text("SHINKAI MARU", 20), b.U(70, 8), b.U(50, 9), b.U(20, 9),
                    b.U(5, 6);
                b.U(6, 6), b.U(1, 4), b.U(0, 20), b.U(62, 8), b.Text("TOKYO", 20), b.U(0, 2);
                const std::string p = b.Payload(fill);
                // One digit ties the two halves together. It repeats after ten reports, but the
                // halves are adjacent, so two reports never overlap under one digit.
                const std::string id = std::to_string(seq++ % 10);
                // The cut falls between characters, so the first half has no fill bits; the count
                // belongs to the second, 11 characters long.
                out.push_back(Sentence(2, 1, id.c_str(), p.substr(0, 60), 0));
                out.push_back(Sentence(2, 2, id.c_str(), p.substr(60), fill));
            } else if (kind < 18) {  // type 18
                b.U(18, 6), b.U(0, 2), b.U(mmsi, 30), b.U(0, 8), b.U(rng() % 300, 10), b.U(0, 1);
                b.S(lon, 28), b.S(lat, 27), b.U(rng() % 3600, 12), b.U(rng() % 360, 9), b.U(20, 6);
                b.U(0, 2), b.U(0, 7), b.U(0, 1), b.U(0, 19);
                out.push_back(Sentence(1, 1, "", b.Payload(fill), fill));
            } else {  // type 24 A or B
                b.U(24, 6), b.U(0, 2), b.U(mmsi, 30);
                if (kind == 18) {
                    b.U(0, 2), b.Text("SEA BIRD", 20), b.U(0, 8);
                } else {
                    b.U(1, 2), b.U(37, 8), b.Text("ABC", 7), b.Text("JK1234", 7), b.U(0, 30), b.U(0, 6);
                }
                out.push_back(Sentence(1, 1, "", b.Payload(fill), fill));
            }
        }
        return out;
    }();
    return lines;
}

void BM_Kiv_AisDecode(benchmark::State& state)
{
    const auto& lines = Sentences();
    int64_t messages = 0;
    for (auto _ : state) {
        // A new table for each pass, so every pass meets the vessels for the first time and the
        // passes do equal work.
        AisTargetTable table;
        table.SetClock([] { return int64_t{1'780'000'000}; });
        int decoded = 0;
        for (const std::string& line : lines) decoded += AisMessageDecoder::Decode(table, line.c_str()) > 0;
        benchmark::DoNotOptimize(decoded);
        messages += decoded;
        state.counters["targets"] = table.GetCount();
    }
    state.SetItemsProcessed(messages);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Kiv_AisDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Gpsdecode(benchmark::State& state)
{
    if (std::system("command -v gpsdecode >/dev/null 2>&1") != 0) {
        state.SkipWithError("gpsdecode is not installed (package gpsd-clients)");
        return;
    }
    QTemporaryFile file;
    if (!file.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    for (const std::string& line : Sentences()) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\n");
    }
    // gpsdecode opens the file by name from another process, so the buffered lines must be on disk
    // first. The file object has to outlive the loop, as its destructor removes the file.
    file.flush();
    const std::string command = "gpsdecode -j < '" + file.fileName().toStdString() + "' | wc -l";
    int64_t messages = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        FILE* pipe = ::popen(command.c_str(), "r");
        long count = 0;
        // wc prints its count only once its input ends, so this read waits for the whole decode. A
        // failed start or read counts as 0 messages.
        if (!pipe || std::fscanf(pipe, "%ld", &count) != 1) count = 0;
        if (pipe) ::pclose(pipe);
        // The work is done in child processes, whose CPU time is not charged to this one, so wall
        // time is reported by hand. It includes starting the shell and gpsdecode.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        messages += count;
    }
    state.SetItemsProcessed(messages);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gpsdecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
