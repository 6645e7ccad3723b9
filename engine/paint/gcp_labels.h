#pragma once
// The text written beside a control point: its reference coordinates by
// their kind and its weight or sheet corner.

#include <QtCore/QString>

#include "engine/base/qem_control_point.h"

// degreeDecimals: geographic points in degrees with that many decimals
// (0 or less: degrees, minutes and seconds).
QString GcpLabelText(const _BPOS& point, int degreeDecimals);
