#pragma once
// The OLE Automation DECIMAL type and its arithmetic: a 96-bit unsigned
// integer, a power-of-ten scale 0..28 and a sign, in the 16-byte layout that
// stored files keep. The attribute database computes exact decimals with it
// and ZuGeom::RoundDecimal removes binary noise from doubles through it.
//
// Results follow the OLE functions: 0 (S_OK) on success, an HRESULT error
// otherwise, outputs untouched on failure. Inexact results are rounded half
// to even. Text is converted without locale: '.' is the decimal point.

#include <cstdint>

#include <QtCore/QString>

using HRESULT = int32_t;

constexpr HRESULT kS_OK = 0;
constexpr HRESULT kDISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT kDISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT kDISP_E_DIVBYZERO = static_cast<HRESULT>(0x80020012u);
constexpr HRESULT kE_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// VarDecCmp results.
constexpr int kVARCMP_LT = 0;
constexpr int kVARCMP_EQ = 1;
constexpr int kVARCMP_GT = 2;

struct DECIMAL {
    uint16_t wReserved = 0;
    uint8_t scale = 0;  // 0..28
    uint8_t sign = 0;   // 0x80 when negative
    uint32_t Hi32 = 0;  // bits 64..95 of the magnitude
    uint64_t Lo64 = 0;  // bits 0..63
};
static_assert(sizeof(DECIMAL) == 16);

constexpr uint8_t kDECIMAL_NEG = 0x80;
constexpr int kDECIMAL_MAX_SCALE = 28;

namespace ZuDecimal {

// Builders: exact for integers; doubles keep 15 significant digits, values
// below 0.5e-28 become 0, |x| of about 7.9e28 or more (and NaN, infinity)
// overflow.
HRESULT FromI4(int32_t v, DECIMAL* out);
HRESULT FromI8(int64_t v, DECIMAL* out);
HRESULT FromUI4(uint32_t v, DECIMAL* out);
HRESULT FromUI8(uint64_t v, DECIMAL* out);
HRESULT FromBool(bool v, DECIMAL* out);  // true is -1, as VARIANT_TRUE
HRESULT FromR8(double v, DECIMAL* out);
HRESULT FromR4(float v, DECIMAL* out);     // 7 significant digits
HRESULT FromCy(int64_t cy, DECIMAL* out);  // currency: units of 1/10000
HRESULT FromStr(const QString& text, DECIMAL* out);

HRESULT ToI4(const DECIMAL& d, int32_t* out);  // rounded half to even
HRESULT ToI8(const DECIMAL& d, int64_t* out);
HRESULT ToR8(const DECIMAL& d, double* out);  // the nearest double
HRESULT ToStr(const DECIMAL& d, QString* out);

HRESULT Add(const DECIMAL& a, const DECIMAL& b, DECIMAL* out);
HRESULT Sub(const DECIMAL& a, const DECIMAL& b, DECIMAL* out);
HRESULT Mul(const DECIMAL& a, const DECIMAL& b, DECIMAL* out);
HRESULT Div(const DECIMAL& a, const DECIMAL& b, DECIMAL* out);
HRESULT Abs(const DECIMAL& a, DECIMAL* out);
HRESULT Neg(const DECIMAL& a, DECIMAL* out);
HRESULT Fix(const DECIMAL& a, DECIMAL* out);                  // towards zero
HRESULT Int(const DECIMAL& a, DECIMAL* out);                  // towards minus infinity
HRESULT Round(const DECIMAL& a, int decimals, DECIMAL* out);  // half to even
int Cmp(const DECIMAL& a, const DECIMAL& b);                  // kVARCMP_*; -0 equals +0
int CmpR8(const DECIMAL& a, double b);                        // kVARCMP_*, b through FromR8

}  // namespace ZuDecimal
