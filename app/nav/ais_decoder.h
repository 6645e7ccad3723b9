#pragma once
// AIS sentences (VDM and VDO of NMEA 0183, any talker) into updates of an
// AisTargetTable: multi-sentence messages joined, the checksum checked, the
// 6-bit payload de-armoured and the fields of the message types that the
// chart uses read as ITU-R M.1371 lays them out. The assembly state lives
// in the table, one per channel, so each source (monitor, replay, export)
// decodes apart and the two channels of one receiver do not mix.
//
// Lines are untrusted: every read stays inside the line and the 254
// characters of payload, and a bad line changes no target.

#include <cstdint>

#include "app/nav/ais_target_table.h"

// Reads the joined payload of an assembler, most significant bit first.
struct AisBitReader {
    // The next n (at most 32) bits; at the end of the payload, the bits read
    // so far.
    static uint32_t Read(AisSentenceAssembler& state, int n);
    // 0-63 for a payload character, 0xFF for one outside the armour.
    static uint8_t Dearmour(char c);
};

class AisMessageDecoder {
public:
    // One line into the table: the message id (1-24) when a supported
    // message was decoded and applied; otherwise 0 for an empty line, or the
    // negated id of the last message the table's assembler read (a sentence
    // that only starts or continues a message, a bad sentence, an
    // unsupported type, a wrong length).
    static int Decode(AisTargetTable& table, const char* sentence);
};
