#pragma once
// A chart project takes the presentation of its template project (the
// project beside it whose name carries "_templ"): environment, palettes,
// display mode, drawing parameters, key pairs, quick shapes, and per layer
// of the same title its drawing settings and its fields' display settings.
// The project's own data (elements, records) stays; fields the template
// does not know go, and background images are emptied, so that what ships
// is the template's look over the project's data. The caller saves it.

class QemDb;
class QemLayer;
class QemMgr;

// Both loaded; the template is only read. Afterwards the project's current
// layer is one titled "Dummy" (added as an empty copy when it had none).
// Always 0.
int ApplyTemplateProject(QemMgr* project, QemMgr* templ);
// Sort key, scale control, the second display record, the drawing-parameter
// title and the field display settings of each element kind. Always 0.
int CopyLayerDisplay(QemLayer* layer, QemLayer* templ);
// Each field takes the display settings of the template's field of that
// name (without regard to case); a field the template lacks is removed with
// its data. Always 0.
int CopyDbFieldDisplay(QemDb* db, QemDb* templ);
