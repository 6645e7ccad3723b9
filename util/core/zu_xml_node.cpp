#include "util/core/zu_xml_node.h"

QString ZuXmlAttribute::GetStringValue() const
{
    if (m_type == kInteger) return QString::number(m_int);
    return m_string;
}

void ZuXmlAttribute::SetStringValue(QString value)
{
    m_type = kString;
    m_string = std::move(value);
}

void ZuXmlAttribute::SetIntValue(int value)
{
    m_type = kInteger;
    m_int = value;
}

ZuXmlNode* ZuXmlElement::GetChild(int i) const
{
    if (i < 0 || i >= GetChildCount()) return nullptr;
    return m_children[static_cast<size_t>(i)].get();
}

ZuXmlAttribute* ZuXmlElement::GetAttribute(int i) const
{
    if (i < 0 || i >= GetAttributeCount()) return nullptr;
    return m_attributes[static_cast<size_t>(i)].get();
}

ZuXmlAttribute* ZuXmlElement::FindAttribute(QStringView name, Qt::CaseSensitivity cs) const
{
    for (const auto& a : m_attributes)
        if (QStringView(a->GetName()).compare(name, cs) == 0) return a.get();
    return nullptr;
}

void ZuXmlElement::AddChild(ZuXmlNode* child)
{
    child->SetParent(this);
    m_children.emplace_back(child);
}

void ZuXmlElement::AddAttribute(ZuXmlAttribute* attribute)
{
    attribute->SetParent(this);
    m_attributes.emplace_back(attribute);
}

void ZuXmlElement::DeleteContents()
{
    m_children.clear();
    m_attributes.clear();
}
