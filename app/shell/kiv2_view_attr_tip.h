#pragma once
// The map view's attribute tip: when the mouse rests over the chart, the
// attributes of the element under it in a tool tip.

// Gives every map view its attribute tip (the shell's start-up calls it).
void InstallAttrTipSource();
// The views show no attribute tip again.
void RemoveAttrTipSource();
