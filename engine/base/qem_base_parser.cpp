/*
 * Routes streaming XML events to the object on top of a stack, and turns file names found in the
 * document into paths. Each event records its depth first, because an object pushed from within
 * OnXmlChildBegin is stored with that depth. The end of an element at that depth finishes the
 * object and hands control back to the one below.
 */
#include "engine/base/qem_base_parser.h"

#include "engine/base/qem_base.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_side_image.h"
#include "util/core/zu_xml_values.h"

QemBaseParser::QemBaseParser(int defaultResult) : defaultResult_(defaultResult) {}

QemBaseParser::~QemBaseParser() = default;

void QemBaseParser::PushObject(QemBase* object)
{
    targets_.push_back(object);
    depths_.push_back(depth_);
}

void QemBaseParser::PopObject()
{
    if (targets_.empty()) return;
    targets_.pop_back();
    depths_.pop_back();
}

bool QemBaseParser::OnStartElement(ZuXmlElement* element, int depth)
{
    depth_ = depth;
    if (QemBase* target = GetCurrentObject()) target->OnXmlChildBegin(element, this);
    return false;
}

bool QemBaseParser::OnElement(ZuXmlElement* element, int depth)
{
    depth_ = depth;
    if (QemBase* target = GetCurrentObject()) return target->ReadXmlElement(element, this) != 0;
    return defaultResult_ != 0;
}

void QemBaseParser::OnEndElement(ZuXmlElement* element, int depth)
{
    depth_ = depth;
    // An object pushed at depth 2 stays through ends at depth 3 and finishes with the end at depth
    // 2. Popping it first makes the OnXmlChildEnd below go to its parent.
    if (!depths_.empty() && depths_.back() >= depth) {
        if (QemBase* ended = GetCurrentObject()) ended->OnXmlLoaded(this);
        PopObject();
    }
    if (QemBase* target = GetCurrentObject()) target->OnXmlChildEnd(element, this);
}

int QemBaseParser::GetFullPath(QString& out, const QString& name) const
{
    out = QemDocumentPath::Resolve(name, filePath_);
    return out.isEmpty() ? 0 : 1;
}

QByteArray QemBaseParser::LoadBitmapFile(const ZuXmlElement* element) const
{
    const QString name = ZuXml::ElementString(element).trimmed();
    QString path;
    if (name.isEmpty() || !GetFullPath(path, name)) return {};
    return QemGetSideImageCodec()->Load(path);
}
