#pragma once
// The one XML reader of engine objects. It turns the events of the streaming
// utility parser into calls of the XML operations of `QemBase` on the object
// currently in charge of the document (the target). An object hands a nested
// part of the document to a child object by pushing it when that part
// starts; the end of the part ends the child. Names of side files found in
// the document are resolved against the document's folder; the style
// readers live here too, because their bitmaps are such side files.

#include <cstdint>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "util/core/zu_xml_parser_ex.h"

class QemBase;
struct ArcPen;
struct LayerDispFields;
struct PntPat;
struct PolBrush;
struct ScaleDispControl;
class StyleBlob;

class QemBaseParser : public ZuXmlParserEx {
public:
    // defaultResult: what a completed element that reaches no target
    // returns (1: it is discarded).
    explicit QemBaseParser(int defaultResult);
    ~QemBaseParser() override;

    void SetFilePath(const QString& path) { filePath_ = path; }
    const QString& GetFilePath() const { return filePath_; }

    // The object receives the events from now on, until the element that is
    // current when it is pushed ends. Not owned.
    void PushObject(QemBase* object);
    void PopObject();
    QemBase* GetCurrentObject() const { return targets_.empty() ? nullptr : targets_.back(); }
    int GetCurrentDepth() const { return depth_; }

    // The file a name in the document stands for, absolute; empty (and 0)
    // when the name leads outside the document's folder and the data folders.
    int GetFullPath(QString& out, const QString& name) const;
    // The image file named by the element's text as a packed DIB; empty when
    // it cannot be found or does not open as an image.
    QByteArray LoadBitmapFile(const ZuXmlElement* element) const;

    // Shared record readers (qem_xml_records.cpp): one LayerDisp element
    // into the record its Type and BK select, of eight.
    int ReadLayerDisp(const ZuXmlElement* element, LayerDispFields* records);

    // Style readers (qem_style_xml.cpp): each zeroes the record first and
    // returns 1. ReadVSymbol builds a vector-symbol block (empty when the
    // element is not a VSymbol) and gives its size.
    int ReadArcPen(const ZuXmlElement* element, ArcPen* pen);
    int ReadPolBrush(const ZuXmlElement* element, PolBrush* brush);
    int ReadPntPat(const ZuXmlElement* element, PntPat* pattern);
    QByteArray ReadVSymbol(const ZuXmlElement* element, int* size);

    bool OnStartElement(ZuXmlElement* element, int depth) override;
    bool OnElement(ZuXmlElement* element, int depth) override;
    void OnEndElement(ZuXmlElement* element, int depth) override;

private:
    void ReadPatternChildren(const ZuXmlElement* element, StyleBlob* data, int32_t* size,
                             ScaleDispControl* scale);

    QString filePath_;
    std::vector<QemBase*> targets_;
    std::vector<int> depths_;
    int depth_ = 0;
    int defaultResult_;
};
