#pragma once
// What the project manager gives the libraries below it, installed at
// start-up (InstallEngineServices): the project look-up of every engine
// object, the database search by link name, the undo stack that vector
// layers record into, the layers' view of their project, and the system
// project's palette for the drawing parameters.

#include "engine/base/qem_base.h"

class QemLayerPickHost;
class QemLayerProject;
class QemLayerUndo;
class RenderParamsHost;

// The live project registered under an id (QemMgr::FromId).
QemBase::ProjectRef QemMgrProjectLookup(int32_t id);
// Process-wide objects; never null.
QemLayerUndo* QemProjectLayerUndo();
// The layers' view of their project: its layer tree, its value texts (the
// defaults of a new project for a layer outside any), and what picking
// reads (aperture, current layer, display mode, drawing parameters).
QemLayerProject* QemProjectLayerTree();
QemLayerPickHost* QemProjectPickHost();
RenderParamsHost* QemProjectStyleHost();

// Registers "QemMgr" for creation by class name. An explicit call: the
// linker may drop a static registration object from a static library.
void InstallEngineProjectServices();
