#pragma once
// One token of a compiled field calculation, in reverse Polish order. The
// compiled array is rebuilt from the expression text whenever the field is
// prepared and never written to files.
#include <cstdint>

struct FieldCalcPolish {
    // Token kinds; a value below 0x100 is an operator holding its code.
    static constexpr int32_t kField = 0x100, kNumber = 0x300, kText = 0x400, kFunction = 0x500,
                             kVariable = 0x600, kTextVariable = 0x700, kLinkedField = 0x800;
    // Two-character operators: the first character with bit 7 set.
    static constexpr int32_t kAndAnd = 0xA6, kOrOr = 0xFC, kGreaterEq = 0xBE, kLessEq = 0xBC,
                             kNotEqual = 0xA1;

    int32_t type = 0;
    int32_t field = 0;  // 0-based, kField and kLinkedField
    int32_t code = 0;   // function or $-code
    uint8_t link1 = 0;  // kLinkedField: link depth (0 means 1)
    uint8_t link2 = 0;  // kLinkedField: value number
    double value = 0;   // kNumber; kText when textNumber
    char16_t text[256]{};
    // kText: `value` holds the number the text reads as, worked out once
    // where the text fits an operand slot whole.
    bool textNumber = false;
};
