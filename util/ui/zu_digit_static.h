#pragma once
// The program's digit display (the clock bar's read-outs): the kit's
// display as it is; callers configure it through the kit's operations.

#include "platform/ui/digit_display.h"

class ZuDigitStatic : public CDigiStatic {
public:
    explicit ZuDigitStatic(QWidget* parent = nullptr) : CDigiStatic(parent) {}
};
