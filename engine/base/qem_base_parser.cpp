#include "engine/base/qem_base_parser.h"

#include "engine/base/qem_base.h"
#include "engine/base/qem_document_path.h"
#include "engine/base/qem_side_image.h"
#include "util/core/zu_xml_values.h"

QemBaseParser::QemBaseParser(int defaultResult) : m_defaultResult(defaultResult) {}

QemBaseParser::~QemBaseParser() = default;

void QemBaseParser::PushObject(QemBase* object)
{
    m_targets.push_back(object);
    m_depths.push_back(m_depth);
}

void QemBaseParser::PopObject()
{
    if (m_targets.empty()) return;
    m_targets.pop_back();
    m_depths.pop_back();
}

bool QemBaseParser::OnStartElement(ZuXmlElement* element, int depth)
{
    m_depth = depth;
    if (QemBase* target = GetCurrentObject()) target->OnXmlChildBegin(element, this);
    return false;
}

bool QemBaseParser::OnElement(ZuXmlElement* element, int depth)
{
    m_depth = depth;
    if (QemBase* target = GetCurrentObject()) return target->ReadXmlElement(element, this) != 0;
    return m_defaultResult != 0;
}

void QemBaseParser::OnEndElement(ZuXmlElement* element, int depth)
{
    m_depth = depth;
    if (!m_depths.empty() && m_depths.back() >= depth) {
        if (QemBase* ended = GetCurrentObject()) ended->OnXmlLoaded(this);
        PopObject();
    }
    if (QemBase* target = GetCurrentObject()) target->OnXmlChildEnd(element, this);
}

int QemBaseParser::GetFullPath(QString& out, const QString& name) const
{
    out = QemDocumentPath::Resolve(name, m_filePath);
    return out.isEmpty() ? 0 : 1;
}

QByteArray QemBaseParser::LoadBitmapFile(const ZuXmlElement* element) const
{
    const QString name = ZuXml::ElementString(element).trimmed();
    QString path;
    if (name.isEmpty() || !GetFullPath(path, name)) return {};
    return QemGetSideImageCodec()->Load(path);
}
