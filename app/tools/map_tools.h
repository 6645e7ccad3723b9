#pragma once
// Makes the map tools creatable by class name ("QemTrackZoom"), as the
// document's commands and the view's gestures start them. Called once at
// start-up (a static registration could be dropped by the linker).
void RegisterMapTools();
