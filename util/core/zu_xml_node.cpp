#include "util/core/zu_xml_node.h"

QString ZuXmlAttribute::GetStringValue() const
{
    if (type_ == kInteger) return QString::number(int_);
    return string_;
}

void ZuXmlAttribute::SetStringValue(QString value)
{
    type_ = kString;
    string_ = std::move(value);
}

void ZuXmlAttribute::SetIntValue(int value)
{
    type_ = kInteger;
    int_ = value;
}

ZuXmlNode* ZuXmlElement::GetChild(int i) const
{
    if (i < 0 || i >= GetChildCount()) return nullptr;
    return children_[static_cast<size_t>(i)].get();
}

ZuXmlAttribute* ZuXmlElement::GetAttribute(int i) const
{
    if (i < 0 || i >= GetAttributeCount()) return nullptr;
    return attributes_[static_cast<size_t>(i)].get();
}

ZuXmlAttribute* ZuXmlElement::FindAttribute(QStringView name, Qt::CaseSensitivity cs) const
{
    for (const auto& a : attributes_)
        if (QStringView(a->GetName()).compare(name, cs) == 0) return a.get();
    return nullptr;
}

void ZuXmlElement::AddChild(ZuXmlNode* child)
{
    child->SetParent(this);
    // Three pointers fill the smallest heap block: most elements hold no more.
    if (children_.empty()) children_.reserve(3);
    children_.emplace_back(child);
}

void ZuXmlElement::AddAttribute(ZuXmlAttribute* attribute)
{
    attribute->SetParent(this);
    if (attributes_.empty()) attributes_.reserve(3);
    attributes_.emplace_back(attribute);
}

void ZuXmlElement::DeleteContents()
{
    children_.clear();
    attributes_.clear();
}
