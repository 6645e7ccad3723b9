#pragma once
// For test binaries only: one QApplication for the whole binary.
#include <QtWidgets/QApplication>

#include "platform/gfx/testing/gui_environment.h"

using WidgetTestEnvironment = AppTestEnvironment<QApplication>;
