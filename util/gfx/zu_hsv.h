#pragma once
// Colour-space arithmetic on 0..1 doubles (the hue too): plain functions
// that the engine's colour scales and the user-interface colour helpers
// share, so that nothing of the engine needs the widget library for them.

double Max3(double a, double b, double c);
double Min3(double a, double b, double c);
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v);
// A negative hue leaves the outputs alone.
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b);
void CmykToRgb(double c, double m, double y, double k, double* r, double* g, double* b);
