#pragma once
// The position fix record of every position source, and the parser that
// fills it from NMEA 0183 sentences (GGA, GLL, RMC, VTG, ZDA, GSV and the
// proprietary PTNL,GGK, from any two-character talker).
//
// A fix cycle runs from BeginFix (or Clear) to the next sentence that
// completes it (RMC, GGA, PTNL,GGK or GLL); VTG and ZDA only add speed,
// course or the date to the open cycle. Parse never clears what a sentence
// does not carry, and a rejected sentence changes nothing.
//
// Lines come from receivers and logs and are untrusted: the parser keeps
// no state between calls besides the record itself, reads at most 4,086
// characters and 30 fields of a line, and never reads past its end. The
// 82-character limit of NMEA 0183 is not enforced (real PTNL,GGK lines run
// to 86).

#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

class GpsNMEA {
public:
    // Sentence-kind flags and the results of Parse that name them.
    static constexpr uint32_t kGga = 1;
    static constexpr uint32_t kGll = 2;
    static constexpr uint32_t kRmc = 4;
    static constexpr uint32_t kVtg = 8;
    static constexpr uint32_t kZda = 16;
    static constexpr uint32_t kGgk = 32;
    // Parse: the last part of a GSV group was read (no flag is set).
    static constexpr int kGsvComplete = 256;
    static constexpr int kBadChecksum = -1;
    static constexpr int kInvalid = -2;
    // Longest part of a line that is read, and most fields split.
    static constexpr int kMaxLine = 4086;
    static constexpr int kMaxFields = 30;
    // Satellites kept from GSV parts; a stream of parts that never starts a
    // new group cannot grow the list further.
    static constexpr int kMaxSatellites = 255;

    struct Satellite {
        int32_t prn = 0;
        int32_t elevation = 0;  // degrees
        int32_t azimuth = 0;    // degrees
        int32_t snr = 0;        // dB, 0 when the receiver leaves it empty
        bool operator==(const Satellite&) const = default;
    };

    uint32_t flags = 0;
    _FPOINT pos;        // x longitude, y latitude (degrees), z antenna altitude (m, GGA)
    uint32_t time = 0;  // hhmmss, the fraction of the second dropped
    // The fraction of the second of the time field, in milliseconds; -1
    // when the field was empty. With time it tells one receiver cycle from
    // the next (a 10 Hz receiver sends ten cycles within one hhmmss).
    int32_t timeMs = -1;
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    double speed = 0;   // km/h over ground
    double course = 0;  // degrees true
    int32_t quality = 0;
    std::vector<Satellite> satellites;

    GpsNMEA();

    // One line (with or without CR/LF); non-zero verifyChecksum requires a
    // right "*hh". The kind's flag, kGsvComplete, 0 (empty, not "$", an
    // unknown kind, a GSV part that is not the last), kBadChecksum, or
    // kInvalid: a known kind that says its data are not valid (a void
    // status, mode N, no fix quality, an empty VTG or ZDA), lacks a field,
    // or holds a value out of range (a latitude over 90, a hemisphere
    // other than N/S/E/W, a negative speed, hour 25, month 13). Only the
    // kind's flag is a fix or a velocity; kInvalid is a receiver that has
    // none to give.
    int Parse(const char* sentence, int verifyChecksum);

    // flags, time, speed, course and quality 0 (timeMs -1), the date today's
    // local date.
    void Clear();
    // A new fix cycle: flags and time 0 (timeMs -1), the date today's local date.
    void BeginFix();
    // A position sentence (GGA, GLL, RMC or PTNL,GGK) is in the cycle.
    bool HasFix() const { return (flags & (kGga | kGll | kRmc | kGgk)) != 0; }
    // Speed and course came from the receiver (RMC or VTG).
    bool HasVelocity() const { return (flags & (kRmc | kVtg)) != 0; }

    // The record's UTC date and time as an OLE automation date (days since
    // 1899-12-30); 0 when the date is not a calendar date.
    double GetUtcDateTime() const;
    // The same instant in the computer's local time, with the zone's rules
    // at that instant (daylight saving included); 0 as above.
    double GetFixDateTime() const;

private:
    void SetToday();
};
