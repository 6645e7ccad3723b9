#pragma once
// What the project manager gives the libraries below it, installed by the
// application at start-up: the project look-up of every engine object, the
// database search by link name, the undo stack that vector layers record
// into, and the system project's palette for the drawing parameters.

#include "engine/base/qem_base.h"

class QemLayerUndo;
class RenderParamsHost;

// The live project registered under an id (QemMgr::FromId).
QemBase::ProjectRef QemMgrProjectLookup(int32_t id);
// Process-wide objects; never null.
QemLayerUndo* QemProjectLayerUndo();
RenderParamsHost* QemProjectStyleHost();

// Registers "QemMgr" for creation by class name. An explicit call: the
// linker may drop a static registration object from a static library.
void InstallEngineProjectServices();
