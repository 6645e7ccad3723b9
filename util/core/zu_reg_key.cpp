/*
 * Keeps a tree of named keys and typed values in memory, finds entries by backslash-separated
 * paths, and turns the tree into XML and back. Each key owns its children and values, so a pointer
 * handed out is good only until its entry is removed. Path methods split the path first and then
 * walk down with FindChild; writes create the missing levels, reads do not. Loading passes parsed
 * elements to ReadXml, which adds to the existing tree. ZuRegistry is a cursor over the shared
 * root: Open or CreateKey picks the current key, and value calls fail while there is none.
 */
#include "util/core/zu_reg_key.h"

#include <cstdio>
#include <unistd.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include "platform/core/crt_parse.h"
#include "platform/core/safe_save.h"
#include "util/core/zu_binary_codec.h"
#include "util/core/zu_file_device.h"
#include "util/core/zu_xml_parser.h"
#include "util/core/zu_xml_values.h"
#include "util/core/zu_xml_writer.h"

namespace {

// Longest single path component in UTF-16 units; one longer component makes the whole path
// invalid.
constexpr int kMaxComponent = 4095;
constexpr int kPlainBinaryLimit = 128;  // larger blocks are deflated

// The components of a path; false when it resolves to nothing.
bool SplitPath(QStringView path, QList<QStringView>* parts)
{
    // The parts are views into the caller's text, so that text must outlive them. After a false
    // return the list may hold the components found before the bad one.
    parts->clear();
    if (path.isEmpty() || path[0] == u'\\') return false;
    // Just one trailing backslash is forgiven: "A\B\" gives A and B, while "A\\" still ends in an
    // empty component and is refused below, as is "A\\B".
    if (path.endsWith(u'\\')) path.chop(1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = path.indexOf(u'\\', start);
        const QStringView part = path.mid(start, end < 0 ? -1 : end - start);
        if (part.isEmpty() || part.size() > kMaxComponent) return false;
        parts->append(part);
        if (end < 0) return true;
        start = end + 1;
    }
}

// Names match without regard to case, though a key or value keeps the spelling it was created
// with.
bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

ZuRegKey::ZuRegKey(const QString& name, int revision) : name_(name), revision_(revision) {}

ZuRegKey::~ZuRegKey() = default;

ZuRegKey& ZuRegKey::Root()
{
    // Built on the first call and alive until program exit; every caller gets the same tree.
    static ZuRegKey root(QStringLiteral("Root"), 1);
    return root;
}

void ZuRegKey::Clear()
{
    // Destroys the whole subtree and all values, but the key keeps its name, revision and place
    // under its parent.
    values_.clear();
    children_.clear();
}

ZuRegKey* ZuRegKey::GetChild(int i) const
{
    // A bad index gives null. The key keeps ownership of what it returns, so callers must not
    // delete it.
    return i >= 0 && i < GetChildCount() ? children_[static_cast<size_t>(i)].get() : nullptr;
}

ZUREG_VALUE* ZuRegKey::GetValue(int i) const
{
    return i >= 0 && i < GetValueCount() ? values_[static_cast<size_t>(i)].get() : nullptr;
}

void ZuRegKey::AddChild(ZuRegKey* key)
{
    // Takes ownership of a heap-allocated key. The parent link must be set here because DeleteKey
    // goes through it to reach the owning list. Names are not compared, so siblings may share one.
    key->parent_ = this;
    children_.emplace_back(key);
}

// Takes ownership of the pointer and does not look for an existing value of the same name.
void ZuRegKey::AddValue(ZUREG_VALUE* value) { values_.emplace_back(value); }

void ZuRegKey::AddValueCopy(const ZUREG_VALUE& value)
{
    values_.push_back(std::make_unique<ZUREG_VALUE>(value));
}

ZuRegKey* ZuRegKey::FindChild(QStringView name) const
{
    // Among siblings with equal names the first one added wins; the later ones can be reached only
    // by index.
    for (const auto& c : children_)
        if (SameName(c->name_, name)) return c.get();
    return nullptr;
}

ZuRegKey* ZuRegKey::FindKey(QStringView path)
{
    QList<QStringView> parts;
    // An empty path is invalid and yields null, not this key itself.
    if (!SplitPath(path, &parts)) return nullptr;
    ZuRegKey* key = this;
    for (QStringView part : parts)
        if (!(key = key->FindChild(part))) return nullptr;
    return key;
}

ZUREG_VALUE* ZuRegKey::FindValue(QStringView path)
{
    // The last component names the value and those before it name keys, so "A\B\Size" looks for
    // Size in key B under A, and plain "Size" looks in this key.
    QList<QStringView> parts;
    if (!SplitPath(path, &parts)) return nullptr;
    ZuRegKey* key = this;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (!(key = key->FindChild(parts[i]))) return nullptr;
    for (const auto& v : key->values_)
        if (SameName(v->name, parts.last())) return v.get();
    return nullptr;
}

ZuRegKey* ZuRegKey::FindOrCreateKey(QStringView path, bool reuse)
{
    QList<QStringView> parts;
    // The path is checked in full before anything is created, so a bad path leaves the tree
    // unchanged.
    if (!SplitPath(path, &parts)) return nullptr;
    ZuRegKey* key = this;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Intermediate keys are reused whenever they exist; the reuse argument decides only about
        // the last component. With reuse false, "A\B" goes through an existing A but adds a new B
        // even beside another B.
        ZuRegKey* next = (!last || reuse) ? key->FindChild(parts[i]) : nullptr;
        if (!next) {
            next = new ZuRegKey(parts[i].toString(), 0);
            key->AddChild(next);
        }
        key = next;
    }
    return key;
}

ZUREG_VALUE* ZuRegKey::FindOrCreateValue(QStringView path, bool reuse)
{
    QList<QStringView> parts;
    if (!SplitPath(path, &parts)) return nullptr;
    ZuRegKey* key = this;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        ZuRegKey* next = key->FindChild(parts[i]);
        if (!next) {
            next = new ZuRegKey(parts[i].toString(), 0);
            key->AddChild(next);
        }
        key = next;
    }
    // With reuse false a second value of the same name is appended, and FindValue goes on
    // returning the earlier one.
    if (reuse)
        for (const auto& v : key->values_)
            if (SameName(v->name, parts.last())) return v.get();
    // The new value has just its name here; the Write methods fill in the content and type
    // afterwards.
    auto* value = new ZUREG_VALUE;
    value->name = parts.last().toString();
    key->AddValue(value);
    return value;
}

int ZuRegKey::WriteDword(QStringView path, uint32_t number)
{
    // Creates missing keys on the way. An existing value of another type is converted in place,
    // keeping its flag and its position in the list.
    ZUREG_VALUE* v = FindOrCreateValue(path, true);
    if (!v) return 0;
    v->number = number;
    v->type = ZUREG_VALUE::kDword;
    return 1;
}

int ZuRegKey::WriteString(QStringView path, const QString& text)
{
    ZUREG_VALUE* v = FindOrCreateValue(path, true);
    if (!v) return 0;
    v->text = text;
    v->type = ZUREG_VALUE::kString;
    return 1;
}

int ZuRegKey::WriteBinary(QStringView path, const void* bytes, int count)
{
    // A null pointer is refused even with a count of 0. With a valid pointer, a count of 0 or less
    // stores an empty block and succeeds.
    if (!bytes) return 0;
    ZUREG_VALUE* v = FindOrCreateValue(path, true);
    if (!v) return 0;
    v->data = count > 0 ? QByteArray(static_cast<const char*>(bytes), count) : QByteArray();
    v->type = ZUREG_VALUE::kBinary;
    return 1;
}

int ZuRegKey::ReadDword(QStringView path, uint32_t* number)
{
    const ZUREG_VALUE* v = FindValue(path);
    // The type must match exactly, with no conversion from text. On failure the output is set to
    // 0, so only the return value tells a stored 0 from a missing entry.
    const bool ok = v && v->type == ZUREG_VALUE::kDword;
    if (number) *number = ok ? v->number : 0;
    return ok ? 1 : 0;
}

int ZuRegKey::ReadString(QStringView path, QString& text)
{
    const ZUREG_VALUE* v = FindValue(path);
    const bool ok = v && v->type == ZUREG_VALUE::kString;
    text = ok ? v->text : QString();
    return ok ? 1 : 0;
}

int ZuRegKey::ReadBinary(QStringView path, QByteArray& block, int* count)
{
    const ZUREG_VALUE* v = FindValue(path);
    // An empty block counts as not found: WriteBinary with count 0 returns 1, yet reading that
    // value back returns 0.
    const bool ok = v && v->type == ZUREG_VALUE::kBinary && !v->data.isEmpty();
    // Building from pointer and size makes a deep copy, so the caller's block shares no storage
    // with the tree.
    block = ok ? QByteArray(v->data.constData(), v->data.size()) : QByteArray();
    if (count) *count = ok ? v->size() : 0;
    return ok ? 1 : 0;
}

int ZuRegKey::DeleteValue(QStringView path)
{
    ZUREG_VALUE* v = FindValue(path);
    if (!v) return 0;
    QList<QStringView> parts;
    // FindValue has already succeeded on this path, so neither the split nor the FindChild steps
    // below can fail.
    SplitPath(path, &parts);
    ZuRegKey* key = this;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) key = key->FindChild(parts[i]);
    // The owning entry is found by address, not by name, so exactly the value FindValue returned
    // is erased, even among duplicates.
    for (auto it = key->values_.begin(); it != key->values_.end(); ++it)
        if (it->get() == v) {
            key->values_.erase(it);
            return 1;
        }
    return 0;
}

int ZuRegKey::RemoveChild(ZuRegKey* key)
{
    // Looks at direct children only. Erasing the entry destroys the key with everything below it,
    // and pointers into that subtree become invalid.
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == key) {
            children_.erase(it);
            return 1;
        }
    return 0;
}

int ZuRegKey::DeleteKey(QStringView path)
{
    ZuRegKey* key = FindKey(path);
    if (!key || !key->parent_) return 0;
    // The parent owns the key, so the removal has to happen there and not in the key the path
    // started from.
    return key->parent_->RemoveChild(key);
}

int ZuRegKey::ListSubKeys(QStringList& names) const
{
    // Names are appended; whatever the caller's list already holds stays in it.
    for (const auto& c : children_) names << c->name_;
    return 1;
}

int ZuRegKey::ListValues(QStringList& names) const
{
    for (const auto& v : values_) names << v->name;
    return 1;
}

// ---------------------------------------------------------------------------
// XML form

void ZuRegKey::WriteKeyXml(ZuXmlWriter& writer, int depth) const
{
    using ZuXml::Escape;
    // Writes this key and, by recursion, its subtree, one depth level deeper per generation. Child
    // keys come before the key's own values.
    writer.Printf(depth, u"<KEY NAME=\"%s\">", Escape(name_, false));
    for (const auto& c : children_) c->WriteKeyXml(writer, depth + 1);
    for (const auto& v : values_) {
        // The Flag attribute is left out when zero, which ReadXml takes as the default.
        const QString flag = v->flag ? TextFormat(u" Flag=\"%u\"", v->flag) : QString();
        switch (v->type) {
            case ZUREG_VALUE::kDword:
                writer.Printf(depth + 1, u"<VALUE TYPE=\"DWORD\" NAME=\"%s\" DATA=\"%u\"%s />",
                              Escape(v->name, false), v->number, flag);
                break;
            case ZUREG_VALUE::kString:
                writer.Printf(depth + 1, u"<VALUE TYPE=\"STRING\" NAME=\"%s\" DATA=\"%s\"%s />",
                              Escape(v->name, false), Escape(v->text, false), flag);
                break;
            case ZUREG_VALUE::kBinary: {
                // A block of 128 bytes is still written plain and one of 129 is deflated. The
                // Compress attribute and the codec setting must agree, because ReadXml relies on
                // the attribute to decode.
                const bool compress = v->size() > kPlainBinaryLimit;
                writer.Printf(depth + 1, u"<VALUE TYPE=\"BINARY\" NAME=\"%s\"%s%s>", Escape(v->name, false),
                              compress ? QStringLiteral(" Compress=\"1\"") : QString(), flag);
                if (writer.GetFile() && !v->data.isEmpty()) {
                    ZuBinaryCodec codec;
                    codec.compress = compress ? 1 : 0;
                    codec.WriteNarrow(v->data.constData(), v->size(), writer.GetFile(), 64);
                }
                writer.Printf(depth + 1, u"</VALUE>");
                writer.WriteLine(0, u"");
                break;
            }
            // A value without a known type writes nothing, so it does not survive saving and
            // loading.
            default:
                break;
        }
    }
    writer.Printf(depth, u"</KEY>");
}

int ZuRegKey::WriteXml(QIODevice* file, int /*unused*/) const
{
    if (!file) return 0;
    ZuXmlWriter writer;
    writer.SetIndentChar(u' ');
    writer.SetEncoding(ZuXmlWriter::kUtf8);
    writer.SetFile(file);
    writer.WriteDeclaration();
    writer.Printf(1, u"<REGISTRY>");
    // This key's own name and revision go into separate elements instead of a KEY wrapper; ReadXml
    // takes them back only into a key without a parent.
    writer.Printf(2, u"<ROOTNAME>%s</ROOTNAME>", ZuXml::Escape(name_, false));
    writer.Printf(2, u"<Rev>%d</Rev>", revision_);
    for (const auto& c : children_) c->WriteKeyXml(writer, 2);
    writer.Printf(1, u"</REGISTRY>");
    writer.WriteLine(0, u"");
    // Write errors are collected by the writer and looked at once, here at the end, so output may
    // be partial when 0 is returned.
    return writer.HasWriteError() ? 0 : 1;
}

int ZuRegKey::WriteXml(CFile* file, int unused) const
{
    if (!file) return 0;
    // Adapts the CFile to a QIODevice so that both overloads produce the same XML.
    ZuFileDevice device(file);
    return WriteXml(&device, unused);
}

int ZuRegKey::ReadXml(const ZuXmlElement* element)
{
    // Null is accepted and gives 0, so callers can pass the parser's root without testing it.
    if (!element || element->GetObjectType() != ZUXML_ELEMENT) return 0;
    QString name, data;
    int type = ZUREG_VALUE::kUnset;
    uint32_t flag = 0;
    int compress = 0;
    // All attributes are gathered before any is interpreted, since DATA may come before TYPE, and
    // Compress must be known before the binary content is decoded. Attributes with empty text keep
    // the defaults set above.
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const ZuXmlAttribute* a = element->GetAttribute(i);
        const QString text = ZuXml::AttrText(a);
        if (text.isEmpty()) continue;
        const QString& an = a->GetName();
        if (an == u"NAME") {
            name = ZuXml::AttrString(a);
        } else if (an == u"TYPE") {
            // Type names are compared case-sensitively; an unknown one leaves the type unset, and
            // no value is added.
            type = text == u"DWORD"    ? ZUREG_VALUE::kDword
                   : text == u"STRING" ? ZUREG_VALUE::kString
                   : text == u"BINARY" ? ZUREG_VALUE::kBinary
                                       : ZUREG_VALUE::kUnset;
        } else if (an == u"DATA") {
            data = ZuXml::AttrString(a);
        } else if (an == u"Flag") {
            flag = CrtParse::ToULong(QStringView(text), nullptr, 10);
        } else if (an == u"Compress") {
            compress = CrtParse::ToInt(QStringView(text));
        }
    }

    ZuRegKey* target = this;
    const bool isKey = element->GetName() == u"KEY";
    // A KEY that is unnamed or called Root creates nothing, and its contents go straight into this
    // key. Other names always get a new key, even if a sibling has the same one. The name is
    // handled as a path, so an invalid one drops the whole element.
    if (isKey && !name.isEmpty() && name != u"Root") {
        target = FindOrCreateKey(name, false);
        if (!target) return 0;
    }
    ZUREG_VALUE value;
    value.name = name;
    value.type = type;
    value.flag = flag;
    if (!isKey && type == ZUREG_VALUE::kDword)
        value.number = CrtParse::ToULong(QStringView(data), nullptr, 10);
    else if (!isKey && type == ZUREG_VALUE::kString)
        value.text = data;

    for (int i = 0; i < element->GetChildCount(); ++i) {
        const ZuXmlNode* node = element->GetChild(i);
        if (node->GetObjectType() == ZUXML_ELEMENT) {
            const auto* child = static_cast<const ZuXmlElement*>(node);
            const QString& cn = child->GetName();
            // Only a key without a parent takes its name and revision from the file. Below that
            // level these elements fall through to the plain recursion.
            if (!target->parent_ && cn.compare(QLatin1String("ROOTNAME"), Qt::CaseInsensitive) == 0)
                target->name_ = ZuXml::ElementText(child);
            else if (!target->parent_ && cn.compare(QLatin1String("Rev"), Qt::CaseInsensitive) == 0)
                target->revision_ = ZuXml::ElementInt(child);
            else
                target->ReadXml(child);
        } else if ((node->GetObjectType() == ZUXML_TEXT || node->GetObjectType() == ZUXML_CDATA) &&
                   type == ZUREG_VALUE::kBinary) {
            // Each text or CDATA node replaces the data, so the last one counts.
            value.data = ZuXml::ElementBinary(node, compress, QString());
        }
    }
    // The value is added without a lookup by name. Loading over a filled tree therefore appends,
    // and an older value of the same name is still found first.
    if (!isKey && type != ZUREG_VALUE::kUnset) AddValueCopy(value);
    return 1;
}

int ZuRegKey::LoadMemory(const char* text, int size)
{
    if (!text || size <= 0) return 0;
    QByteArray copy(text, size);
    QBuffer scratch;  // the parser's report, not kept
    scratch.open(QIODevice::ReadWrite);
    ZuXmlParser parser;
    parser.SetLogFile(&scratch);
    const int parsed = parser.ParseBuffer(copy);
    // Whatever root the parser holds is read even when parsing failed, and the parse result is
    // returned. LoadFile differs: it leaves the tree untouched in that case.
    ReadXml(parser.GetRoot());
    return parsed;
}

int ZuRegKey::LoadFile(const QString& path)
{
    if (path.isEmpty()) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    QByteArray bytes = file.readAll();
    QBuffer scratch;
    scratch.open(QIODevice::ReadWrite);
    ZuXmlParser parser;
    parser.SetLogFile(&scratch);
    if (!parser.ParseBuffer(bytes)) return 0;
    ReadXml(parser.GetRoot());
    return 1;
}

int ZuRegKey::SaveFile(const QString& path, int /*unused*/)
{
    if (path.isEmpty()) return 0;
    // The XML is completed in memory first, so a failure while producing it returns before the
    // target file is touched.
    QBuffer memory;
    memory.open(QIODevice::WriteOnly);
    if (WriteXml(&memory) != 1) return 0;
    return FileSystem::SaveBytes(path, memory.data()) ? 1 : 0;
}

int ZuRegKey::CopyFrom(const ZuRegKey& other)
{
    QBuffer memory;
    memory.open(QIODevice::ReadWrite);
    // The source is written out before this key is cleared, which lets other be this key or one
    // below it. Going through XML also means that the copy follows the rules of WriteXml and
    // ReadXml.
    other.WriteXml(&memory);
    Clear();
    const QByteArray& bytes = memory.data();
    return LoadMemory(bytes.constData(), static_cast<int>(bytes.size()));
}

// ---------------------------------------------------------------------------
// ZuRegistry

ZuRegistry::ZuRegistry(bool readOnly) : root_(&ZuRegKey::Root()), readOnly_(readOnly) {}

ZuRegistry::~ZuRegistry() { current_ = nullptr; }

int ZuRegistry::ReadValueNames(QStringList& names) { return current_ ? current_->ListValues(names) : 0; }

// The path is relative to the current key, unlike in Open and CreateKey, which start from the
// root.
int ZuRegistry::KeyExists(QStringView path) { return current_ && current_->FindKey(path) ? 1 : 0; }

int ZuRegistry::ValueExists(QStringView path) { return current_ && current_->FindValue(path) ? 1 : 0; }

int ZuRegistry::CreateKey(QStringView path)
{
    // Read-only access refuses this call even if the key exists; Open is the way to reach it then.
    if (readOnly_) return 0;
    ZuRegKey* key = root_->FindOrCreateKey(path, true);
    if (!key) return 0;
    // The current key changes only on success, so a failed call leaves the previous one open.
    current_ = key;
    return 1;
}

int ZuRegistry::Open(QStringView path)
{
    ZuRegKey* key = root_->FindKey(path);
    if (!key) return 0;
    current_ = key;
    return 1;
}

void ZuRegistry::Close() { current_ = nullptr; }

int ZuRegistry::DeleteValue(QStringView path)
{
    if (readOnly_ || !current_) return 0;
    return current_->DeleteValue(path);
}

int ZuRegistry::DeleteKey(QStringView path, bool flag)
{
    // A true flag always refuses the deletion.
    if (readOnly_ || flag) return 0;
    // Without an open key the path is taken from the root, whereas DeleteValue simply fails.
    ZuRegKey* base = current_ ? current_ : root_;
    ZuRegKey* doomed = base->FindKey(path);
    if (!doomed) return 0;
    // The open key may lie in the deleted subtree.
    for (ZuRegKey* k = current_; k; k = k->GetParent())
        if (k == doomed) {
            current_ = nullptr;
            break;
        }
    return base->DeleteKey(path);
}

int ZuRegistry::WriteBytes(QStringView name, const void* bytes, int count)
{
    if (readOnly_ || !current_) return 0;
    return current_->WriteBinary(name, bytes, count);
}

int ZuRegistry::WritePoint(QStringView name, const POINT& point)
{
    // The point is stored as 8 bytes, x then y, low byte first, whatever the machine's byte order.
    // For example x = 258 gives 2, 1, 0, 0, and -1 gives four bytes of 255.
    uint8_t bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(point.x) >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(point.y) >> (8 * i));
    }
    return WriteBytes(name, bytes, 8);
}

int ZuRegistry::WriteText(QStringView name, const QString& text)
{
    if (readOnly_ || !current_) return 0;
    return current_->WriteString(name, text);
}

int ZuRegistry::WriteNumber(QStringView name, uint32_t number)
{
    if (readOnly_ || !current_) return 0;
    return current_->WriteDword(name, number);
}

int ZuRegistry::ReadBytes(QStringView name, QByteArray& block, int* count)
{
    if (!current_) {
        // The outputs are reset here as well, so a caller sees the same empty result for no open
        // key as for a missing value.
        block.clear();
        if (count) *count = 0;
        return 0;
    }
    return current_->ReadBinary(name, block, count);
}

int ZuRegistry::ReadPoint(QStringView name, POINT& point)
{
    QByteArray block;
    int count = 0;
    // Any length other than 8 is rejected before indexing the block. On failure point keeps its
    // old contents, so a caller can preset a default.
    if (!ReadBytes(name, block, &count) || count != 8) return 0;
    auto word = [&](int at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(block[at + i])) << (8 * i);
        return static_cast<LONG>(v);
    };
    point.x = word(0);
    point.y = word(4);
    return 1;
}

int ZuRegistry::ReadText(QStringView name, QString& text)
{
    if (!current_) {
        text.clear();
        return 0;
    }
    return current_->ReadString(name, text);
}

int ZuRegistry::ReadNumber(QStringView name, uint32_t* number)
{
    if (!current_) {
        if (number) *number = 0;
        return 0;
    }
    return current_->ReadDword(name, number);
}

// Returns 1 for an open key without children, so 0 means that no key is open.
int ZuRegistry::ReadSubKeyNames(QStringList& names) { return current_ ? current_->ListSubKeys(names) : 0; }
