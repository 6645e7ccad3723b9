#include "app/nav/ais_decoder.h"

#include <QtCore/QString>
#include <cstring>

namespace {

bool IsSentenceStart(char c) { return c == '!' || c == '$'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// XOR of the characters after the first "!" or "$" up to a "*", which must
// end that run and be followed by the sum in two hexadecimal digits.
bool ChecksumOk(const char* s)
{
    const char* p = s;
    while (*p && !IsSentenceStart(*p)) ++p;
    if (!*p) return false;
    unsigned sum = 0;
    for (++p; *p && *p != '*' && !IsSentenceStart(*p); ++p) sum ^= static_cast<unsigned char>(*p);
    if (*p != '*') return false;
    const int hi = HexDigit(p[1]);
    const int lo = hi < 0 ? -1 : HexDigit(p[2]);
    return lo >= 0 && static_cast<unsigned>(hi * 16 + lo) == sum;
}

// The position after the next "," or "*", or null at the end.
const char* NextField(const char* p)
{
    while (*p && *p != ',' && *p != '*') ++p;
    return *p ? p + 1 : nullptr;
}

// Digits up to "," or "*" (no sign; an empty field is 0).
uint32_t Decimal(const char* p)
{
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
    return v;
}

// Whether the sentence at the first "!" or "$" is a VDM or VDO. After a
// right checksum a "*" and two digits follow the start, so the talker's two
// characters are there; strncmp stops at the line's end.
bool IsVdm(const char* s)
{
    while (*s && !IsSentenceStart(*s)) ++s;
    return *s && (std::strncmp(s + 3, "VDM", 3) == 0 || std::strncmp(s + 3, "VDO", 3) == 0);
}

// The channel of a VDM or VDO sentence with a right checksum (the first
// character of its fifth field, 0 for an empty one); false for any other
// line, which must not take an assembly from a message in progress.
bool ChannelOf(const char* s, char& channel)
{
    if (!ChecksumOk(s) || !IsVdm(s)) return false;
    const char* p = s;
    while (!IsSentenceStart(*p)) ++p;
    for (int i = 0; i < 4 && p; ++i) p = NextField(p);
    if (!p) return false;
    channel = *p == ',' || *p == '*' ? 0 : *p;
    return true;
}

}  // namespace

int AisSentenceAssembler::Add(const char* sentence)
{
    if (!ChecksumOk(sentence)) return kBadStart;
    if (!IsVdm(sentence)) return kNotVdm;
    const char* p = sentence;
    while (!IsSentenceStart(*p)) ++p;
    uint32_t values[3];
    for (uint32_t& v : values) {
        p = NextField(p);
        if (!p) return kMissing;
        v = Decimal(p);
    }
    const uint32_t sentenceTotal = values[0], sentenceNumber = values[1], sentenceSequence = values[2];

    if (total != 0 && (sentenceSequence != sequence || sentenceNumber != number + 1)) {
        total = number = sequence = 0;
        // A first sentence starts its own message: the one lost before it
        // must not take the next one with it.
        if (sentenceNumber != 1) return kOutOfOrder;
    }
    if (total != 0) {
        ++number;
    } else {
        // A later sentence with nothing in progress is a fragment, never a
        // whole message.
        if (sentenceNumber > 1) return kOutOfOrder;
        total = sentenceTotal;
        number = sentenceNumber;
        sequence = sentenceSequence;
        payload[0] = 0;
        readPos = 0;
        remainder = 0;
        remainderBits = 0;
    }

    p = NextField(p);
    if (!p) return kMissing;
    channel = *p == ',' || *p == '*' ? 0 : *p;
    p = NextField(p);
    if (!p) return kMissing;
    size_t length = std::strlen(payload);
    for (; *p && *p != ',' && *p != '*' && length < static_cast<size_t>(kMaxPayload); ++p)
        payload[length++] = *p;
    payload[length] = 0;

    if (sentenceTotal != 0 && total != sentenceNumber) return kMore;
    total = number = sequence = 0;
    return kComplete;
}

uint8_t AisBitReader::Dearmour(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x30 && c <= 0x57) return static_cast<uint8_t>((c + 16) & 63);
    if (c >= 0x60 && c <= 0x77) return static_cast<uint8_t>((c + 8) & 63);
    return 0xFF;
}

uint32_t AisBitReader::Read(AisSentenceAssembler& s, int n)
{
    uint32_t value = 0;
    int need = n;
    if (need > 0 && s.remainderBits > 0) {
        const int take = need < s.remainderBits ? need : s.remainderBits;
        const int left = s.remainderBits - take;
        value = static_cast<uint32_t>(s.remainder >> left) & ((1u << take) - 1);
        s.remainder = static_cast<uint8_t>(s.remainder & ((1u << left) - 1));
        s.remainderBits = static_cast<uint8_t>(left);
        need -= take;
    }
    while (need > 0) {
        if (s.readPos < 0 || s.readPos >= static_cast<int32_t>(sizeof s.payload)) break;
        const char c = s.payload[s.readPos];
        if (!c) break;
        ++s.readPos;
        // A character outside the armour reads as all ones.
        const uint32_t symbol = Dearmour(c) & 63u;
        if (need >= 6) {
            value = value << 6 | symbol;
            need -= 6;
        } else {
            const int left = 6 - need;
            value = value << need | symbol >> left;
            s.remainder = static_cast<uint8_t>(symbol & ((1u << left) - 1));
            s.remainderBits = static_cast<uint8_t>(left);
            need = 0;
        }
    }
    return value;
}

namespace {

class MessageReader {
public:
    explicit MessageReader(AisSentenceAssembler& s) : s_(s) {}

    uint32_t U(int n) { return AisBitReader::Read(s_, n); }
    int32_t S(int n)
    {
        const uint32_t v = U(n);
        return v & (1u << (n - 1)) ? static_cast<int32_t>(v) - static_cast<int32_t>(1u << n)
                                   : static_cast<int32_t>(v);
    }
    void Skip(int n)
    {
        while (n > 0) {
            const int take = n > 30 ? 30 : n;
            U(take);
            n -= take;
        }
    }
    // n 6-bit characters, cut before the first "@" (the padding) and of
    // trailing blanks.
    QString Text(int n)
    {
        char buffer[256];
        int length = 0;
        bool cut = false;
        for (int i = 0; i < n; ++i) {
            const uint32_t v = U(6);
            const char c = static_cast<char>(v < 32 ? v + 64 : v);
            if (c == '@') cut = true;
            if (!cut && length < static_cast<int>(sizeof buffer)) buffer[length++] = c;
        }
        while (length > 0 && buffer[length - 1] == ' ') --length;
        return QString::fromLatin1(buffer, length);
    }

    // Speed over ground, the accuracy bit, position, course and heading,
    // as the position reports hold them in a row, into the target.
    void UpdateMovement(AisTargetTable& table, uint32_t mmsi, int32_t status)
    {
        const int32_t sog = static_cast<int32_t>(U(10));
        U(1);
        const int32_t lon = S(28);
        const int32_t lat = S(27);
        const int32_t cog = static_cast<int32_t>(U(12));
        const int32_t heading = static_cast<int32_t>(U(9));
        table.UpdatePosition(mmsi, lat, lon, sog, cog, heading, status);
    }

private:
    AisSentenceAssembler& s_;
};

}  // namespace

int AisMessageDecoder::Decode(AisTargetTable& table, const char* sentence)
{
    if (!sentence || !*sentence) return 0;
    char channel = 0;
    AisSentenceAssembler& s = ChannelOf(sentence, channel) ? table.AssemblerFor(channel) : table.Assembler();
    const int notDecoded = -static_cast<int>(s.msgId);
    if (s.Add(sentence) != AisSentenceAssembler::kComplete) return notDecoded;

    MessageReader r(s);
    s.msgId = static_cast<uint8_t>(r.U(6));
    const int id = s.msgId;
    const int chars = static_cast<int>(std::strlen(s.payload));
    const int bits = chars * 6;
    r.U(2);  // repeat indicator
    const uint32_t mmsi = r.U(30);

    switch (id) {
        case 1:
        case 2:
        case 3: {
            if (chars != 28) return -id;
            const int32_t status = static_cast<int32_t>(r.U(4));
            r.S(8);  // rate of turn
            r.UpdateMovement(table, mmsi, status);
            return id;
        }
        case 4: {
            if (chars != 28) return -id;
            r.Skip(14 + 4 + 5 + 5 + 6 + 6 + 1);  // date, time, accuracy
            const int32_t lon = r.S(28);
            const int32_t lat = r.S(27);
            const int32_t epfd = static_cast<int32_t>(r.U(4));
            table.UpdatePosition(mmsi, lat, lon, -1, 0, 0, -1);
            if (epfd != 0) {
                if (AisTarget* t = table.Find(mmsi)) t->epfd = epfd;
            }
            return id;
        }
        case 5: {
            // 424 bits; many transmitters send 420 or 422 (gpsd takes them
            // too): 70 characters lack the destination's last one.
            if (chars != 70 && chars != 71) return -id;
            r.U(2);  // AIS version
            const uint32_t imo = r.U(30);
            const QString callSign = r.Text(7);
            const QString name = r.Text(20);
            const int32_t shipType = static_cast<int32_t>(r.U(8));
            r.Skip(9 + 9 + 6 + 6 + 4 + 20 + 8);  // dimensions, EPFD, ETA, draught
            const QString destination = r.Text(chars == 71 ? 20 : 19);
            AisTarget& t = table.GetOrCreate(mmsi);
            t.name = name;
            t.destination = destination;
            t.callSign = callSign;
            t.imo = imo;
            t.shipType = shipType;
            return id;
        }
        case 9: {
            if (chars != 28) return -id;
            r.U(12);  // altitude
            // Aircraft report whole knots (1023 not available); the table keeps tenths.
            const auto knots = static_cast<int32_t>(r.U(10));
            const int32_t sog = knots == 1023 ? 1023 : knots * 10;
            r.U(1);
            const int32_t lon = r.S(28);
            const int32_t lat = r.S(27);
            const int32_t cog = static_cast<int32_t>(r.U(12));
            table.UpdatePosition(mmsi, lat, lon, sog, cog, -1, -1);
            return id;
        }
        case 12:
            if (bits < 72 || bits > 1008) return -id;
            return id;
        case 14: {
            if (bits < 40 || bits > 1008) return -id;
            r.U(2);
            table.AddSafetyText(r.Text((bits - 40) / 6));
            return id;
        }
        case 15:
            // One to three requests; the 160-bit form is sent padded to
            // 168 bits (28 characters).
            if (bits < 88 || bits > 168) return -id;
            return id;
        case 18:
        case 19: {
            if (id == 18 ? chars != 28 : chars != 52) return -id;
            r.U(8);
            r.UpdateMovement(table, mmsi, -1);
            return id;
        }
        case 23:
            // 160 bits: 27 characters with two fill bits.
            if (chars != 27) return -id;
            return id;
        case 24: {
            if (bits != 162 && bits != 168) return -id;
            const uint32_t part = r.U(2);
            if (part == 0) {
                const QString name = r.Text(20);
                table.GetOrCreate(mmsi).name = name;
                return id;
            }
            if (part == 1) {
                const int32_t shipType = static_cast<int32_t>(r.U(8));
                r.Text(7);  // vendor id
                const QString callSign = r.Text(7);
                AisTarget& t = table.GetOrCreate(mmsi);
                t.shipType = shipType;
                t.callSign = callSign;
                return id;
            }
            return -id;
        }
        default:
            return -id;
    }
}
