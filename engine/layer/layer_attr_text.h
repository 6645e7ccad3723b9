#pragma once
// Attribute texts of elements: the key word that switches the HTML table
// form on, the pieces of that table, and the record of field roles that the
// painters take their label and style fields from.

#include <array>
#include <cstdint>

#include <QtCore/QString>

// The table settings read from a separator text ("@HtmlTable2@Size=80...").
struct HtmlTableParams {
    int32_t imageLimit = 0;  // values that may become images or links
    int32_t width = 0;       // millimetres; 0: the default 60
    int32_t background = 0;  // 0xRRGGBB; 0: none
    int32_t QD = 0;          // handed on to the painters; 1 when absent
};

// The fields of an element database by style role, -1 when none: filled by
// QemLayer::ClassifyDbFields, read by the painters.
struct ElmStyleCache {
    static constexpr int kCircles = 8;
    static constexpr int kListSize = 32;

    int32_t font = -1;
    int32_t textSize = -1;
    int32_t rotation = -1;
    int32_t mask = -1;
    int32_t align = -1;
    int32_t color = -1;
    std::array<int32_t, kCircles> circles;
    int32_t arrow = -1;
    int32_t textBox = -1;
    int32_t chart = -1;
    int32_t scaleCtrl = -1;
    int32_t textAttribCount = 0;
    std::array<int32_t, kListSize> textAttribs;
    int32_t noteCount = 0;  // TextAttrib-B fields with a definition in use
    std::array<int32_t, kListSize> notes;

    ElmStyleCache() { Reset(); }
    void Reset();
};
using DbFieldRoles = ElmStyleCache;

// 1 when the text holds "@HtmlTable" (params filled), else 0 (unchanged).
int ParseHtmlTableKey(const QString* text, HtmlTableParams& params);
// "@HtmlTable<limit>", "@Size=<width>" when set, "@BG=<rrggbb>" when set.
void FormatHtmlTableKey(QString& text, const HtmlTableParams& params);
// Appends one table row; label and value go in as they are.
void HtmlTableRow(const QString& label, const QString& value, QString& text);
// The cell of one value: an image link (existing file or web address with
// an image extension), a web link, or the value as text; images and links
// only while imageCount stays below imageLimit (an image counts). The value
// is escaped everywhere; a local image only when the file lies where the
// document may lead (next to documentPath or in a data folder).
QString HtmlValueCell(const QString& value, int widthMm, int& imageCount, int imageLimit,
                      const QString& documentPath = QString());
// Every backslash followed by "n" becomes a line feed.
void UnescapeNewlines(QString& text);
// A path cut to at most maxChars characters by an ellipsis in the middle,
// keeping the file name when it fits.
QString CompactPathText(const QString& path, int maxChars);
