#pragma once
// The libraries above the shell as the program joins them to it: the mouse
// tools, the compass, the navigation stores, the position sources and the
// navigation tool windows. main.cpp installs these; so does anything that
// runs the whole program (the journey test).

#include "app/shell/kiv2_app.h"

ProgramParts MakeProgramParts();
