#pragma once
// For test binaries only: one QApplication for the whole binary.
#include <QtWidgets/QApplication>

#include "platform/gfx/gui_test_environment.h"

using WidgetTestEnvironment = AppTestEnvironment<QApplication>;
