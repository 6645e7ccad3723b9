/*
 * Builds and owns a tree of XML nodes in which text is held as Latin-1 bytes where it fits and as
 * UTF-16 otherwise. A store hands out nodes, texts and lists by moving a mark forward through
 * large blocks, and gives them back all at once by rewinding or clearing, without running node
 * destructors. Nodes made outside a store own heap memory and free it themselves. A store node
 * that is changed from outside also gets heap parts, recorded in its flags; it then registers with
 * the store, which frees those parts before its room is used again.
 */
#include "util/core/zu_xml_node.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QtCore/QHash>

#include "platform/core/large_block.h"

namespace {

// A store's blocks double in size: 64 KB, 128 KB and so on up to 4 MB. Only a single request above
// that gets a larger one.
constexpr size_t kFirstBlock = 64 * 1024;
constexpr size_t kLargestBlock = 4 * 1024 * 1024;
constexpr uint32_t kFirstListCapacity = 4;
constexpr uint32_t kLongList = 4096;

// The room of an attribute list of its own for that many attributes.
uint32_t AttributeRoom(uint32_t count) { return count == 0 ? 0 : std::max(4u, std::bit_ceil(count)); }
// Fresh pages of a mapped block are asked for this many bytes ahead at a
// time: one call instead of a fault per page, and the cleared pages are
// still in the cache when they are filled.
constexpr size_t kPrepareStep = 64 * 1024;

// True when every unit is below 0x100, so the text is held as Latin-1.
bool FitsLatin1(const char16_t* p, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The units are OR-ed together and tested once at the end, so the loop has no branch per step.
    // A high byte set in any unit stays set in its lane: U+30C6 leaves 0x30 there, the lane
    // differs from zero and the mask is not 0xFFFF.
    __m128i high = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
        high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xFF00));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(high, mask), _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    // Takes the units left after the last full group of eight, or all of them without SSE2.
    char16_t rest = 0;
    for (; i < n; ++i) rest |= p[i];
    return rest < 0x100;
}

// Call only after FitsLatin1 said yes. The pack instruction saturates while the loop below it cuts
// off the high byte, so units from 0x100 up would come out differently depending on their
// position.
void NarrowCopy(char* out, const char16_t* p, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) out[i] = static_cast<char>(p[i]);
}

// Rounds up to a multiple of 8 (1 gives 8, 8 stays 8, 9 gives 16), so that each piece cut from a
// block starts at a multiple of 8 from the block's start, fit for pointers.
size_t RoundUp(size_t bytes) { return (bytes + 7) & ~size_t(7); }

// Large blocks of a big tree come in whole huge pages where the system has
// them, and kept ones come back filled (see LargeBlock). *fresh: its pages
// are yet to come.
void* NewBlock(size_t size, bool* fresh)
{
    void* p = LargeBlock::Allocate(size, fresh);
    if (!p) throw std::bad_alloc();
    return p;
}

// The size has to be the one the block was allocated with, which is why each block records it.
void FreeBlock(void* p, size_t size) { LargeBlock::Free(p, size); }

bool IsMapped(size_t size) { return LargeBlock::IsMapped(size); }

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

ZuXmlNode::ZuXmlNode(int kind, QString name) : kind_(static_cast<uint8_t>(kind)), flags_(kOwnNode)
{
    // HasName() can be asked here because the initializer list has set kind_. A named node keeps a
    // pointer to a QString in data_, since size_ is needed for something else: the value's length
    // in an attribute, the attribute count in an element. Other nodes keep their text itself in
    // data_ and size_.
    if (HasName()) {
        data_ = new QString(std::move(name));
        flags_ |= kOwnName;
    } else {
        SetOwnText(&data_, &size_, name, kWide);
    }
}

ZuXmlNode::~ZuXmlNode() { FreeBaseParts(); }

// Clears the flags of what it freed, so a second call frees nothing.
void ZuXmlNode::FreeBaseParts()
{
    if (flags_ & kOwnName) delete NamePtr();
    if (flags_ & kOwnText) std::free(const_cast<void*>(data_));
    flags_ &= static_cast<uint8_t>(~(kOwnName | kOwnText));
}

// Takes the place of the destructor for nodes in the store's blocks, which are never deleted. It
// picks the parts to free by kind_ and leaves the node without heap memory, but the node's own
// room stays with the block.
void ZuXmlNode::FreeOwnParts()
{
    if (kind_ == ZUXML_ELEMENT) static_cast<ZuXmlElement*>(this)->FreeLists();
    if (kind_ == ZUXML_ATTRIBUTE) {
        auto* a = static_cast<ZuXmlAttribute*>(this);
        if (valueFlags_ & kOwnText) std::free(const_cast<void*>(a->value_));
        a->value_ = nullptr;
        valueFlags_ = 0;
    }
    FreeBaseParts();
}

// Deletes only nodes that were made on their own with a public constructor. Null and nodes living
// in a store's blocks are passed over, so a list may mix both sorts.
void ZuXmlNode::Release(ZuXmlNode* node)
{
    if (node && (node->flags_ & kOwnNode)) delete node;
}

QString ZuXmlNode::GetName() const
{
    if (HasName()) return data_ ? *NamePtr() : QString();
    return Text(data_, size_, flags_);
}

// Gives a view of the held bytes without a copy. It fails for elements, integer attributes and
// wide text; empty text succeeds with an empty view. Text flagged kRawLines still has its CRs
// here, unlike in Text(), and the view is good only while the node keeps that text.
bool ZuXmlNode::GetLatin1(QByteArrayView* out) const
{
    const void* data = data_;
    uint8_t flags = flags_;
    if (kind_ == ZUXML_ELEMENT) return false;
    if (kind_ == ZUXML_ATTRIBUTE) {
        const auto* a = static_cast<const ZuXmlAttribute*>(this);
        if (a->type_ != ZuXmlAttribute::kString) return false;
        data = a->value_;
        flags = valueFlags_;
    }
    if (flags & kWide) return false;
    *out = size_ ? QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(size_))
                 : QByteArrayView();
    return true;
}

// Makes a QString from either form of storage. With kRawLines, line ends are turned into LF on
// each read: the six bytes a CR LF b CR c become the five characters a LF b LF c.
QString ZuXmlNode::Text(const void* data, uint32_t size, uint8_t flags) const
{
    if (!data || size == 0) return QString();
    if (flags & kWide) return QString(static_cast<const QChar*>(data), static_cast<qsizetype>(size));
    const auto* p = static_cast<const char*>(data);
    if (!(flags & kRawLines)) return QString::fromLatin1(p, static_cast<qsizetype>(size));
    // Line ends can only shrink the text, so its stored size is room enough; truncate() cuts the
    // rest.
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype n = 0;
    for (uint32_t i = 0; i < size;) {
        // Runs up to the next CR go whole.
        const void* cr = std::memchr(p + i, '\r', size - i);
        const uint32_t end = cr ? static_cast<uint32_t>(static_cast<const char*>(cr) - p) : size;
        // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes U+00E9.
        for (; i < end; ++i) out[n++] = static_cast<uint8_t>(p[i]);
        if (i == size) break;
        out[n++] = u'\n';
        // The bound is checked first, so a CR as the last byte does not read past the end.
        i += i + 1 < size && p[i + 1] == '\n' ? 2 : 1;
    }
    text.truncate(n);
    return text;
}

// Puts a heap copy of the text into *data. It does not free what was there: callers free the old
// text and clear kOwnText first. Empty text needs no memory and is stored as null.
void ZuXmlNode::SetOwnText(const void** data, uint32_t* size, QStringView text, uint8_t wideFlag)
{
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const auto n = static_cast<size_t>(text.size());
    *size = static_cast<uint32_t>(n);
    // The node's text and an attribute's value have separate flags; which set applies is told by
    // the address passed in.
    uint8_t& flags = data == &data_ ? flags_ : valueFlags_;
    // Text set from outside is kept as given, so the line-end conversion of an earlier parsed text
    // must not apply to it.
    flags &= static_cast<uint8_t>(~(wideFlag | kRawLines));
    if (n == 0) {
        *data = nullptr;
        return;
    }
    if (FitsLatin1(p, n)) {
        char* out = static_cast<char*>(std::malloc(n));
        if (!out) throw std::bad_alloc();
        NarrowCopy(out, p, n);
        *data = out;
    } else {
        char* out = static_cast<char*>(std::malloc(n * 2));
        if (!out) throw std::bad_alloc();
        std::memcpy(out, p, n * 2);
        *data = out;
        flags |= wideFlag;
    }
    flags |= kOwnText;
}

// Lists the node once with its store, for Rewind and Clear to free its heap parts. Without a store
// its destructor does that.
void ZuXmlNode::Register()
{
    if (!store_ || (flags_ & kRegistered)) return;
    store_->registered_.push_back(this);
    flags_ |= kRegistered;
}

// Renames a named node; for other kinds it replaces the text. A name without kOwnName is shared
// with other nodes, so it is never changed in place, only replaced by another pointer.
void ZuXmlNode::SetName(QString name)
{
    if (HasName()) {
        if (store_) {
            // A name of its own when it cannot be shared: nothing made here
            // from outside may sit in the blocks.
            if (const QString* shared = store_->Shared(name)) {
                if (flags_ & kOwnName) delete NamePtr();
                flags_ &= static_cast<uint8_t>(~kOwnName);
                data_ = shared;
            } else if (flags_ & kOwnName) {
                *const_cast<QString*>(NamePtr()) = std::move(name);
            } else {
                data_ = new QString(std::move(name));
                flags_ |= kOwnName;
                Register();
            }
        } else if (flags_ & kOwnName) {
            *const_cast<QString*>(NamePtr()) = std::move(name);
        } else {
            data_ = new QString(std::move(name));
            flags_ |= kOwnName;
        }
        return;
    }
    if (flags_ & kOwnText) std::free(const_cast<void*>(data_));
    flags_ &= static_cast<uint8_t>(~kOwnText);
    SetOwnText(&data_, &size_, name, kWide);
    Register();
}

ZuXmlAttribute::ZuXmlAttribute(QString name) : ZuXmlNode(ZUXML_ATTRIBUTE, std::move(name)) {}

// The name is borrowed, not copied, and has to outlive the attribute; no kOwnName is set, so it is
// not deleted with it.
ZuXmlAttribute::ZuXmlAttribute(ZuXmlStore* store, const QString* name) : ZuXmlNode(store, ZUXML_ATTRIBUTE)
{
    data_ = name;
}

ZuXmlAttribute::~ZuXmlAttribute()
{
    if (valueFlags_ & kOwnText) std::free(const_cast<void*>(value_));
}

QString ZuXmlAttribute::GetStringValue() const
{
    if (type_ == kInteger) return QString::number(int_);
    return Text(value_, size_, valueFlags_);
}

void ZuXmlAttribute::SetStringValue(QString value)
{
    type_ = kString;
    // After SetIntValue the flags are zero, so a number is never taken for a pointer to free.
    if (valueFlags_ & kOwnText) std::free(const_cast<void*>(value_));
    valueFlags_ &= static_cast<uint8_t>(~kOwnText);
    SetOwnText(&value_, &size_, value, kWide);
    Register();
}

void ZuXmlAttribute::SetIntValue(int value)
{
    // The number takes the string's place.
    if (valueFlags_ & kOwnText) std::free(const_cast<void*>(value_));
    // With the flags at zero, an attribute already registered may stay listed: the store then
    // finds no value to free.
    valueFlags_ = 0;
    size_ = 0;
    value_ = nullptr;
    type_ = kInteger;
    int_ = value;
}

// The lists of an element made outside a store come from malloc from the start.
ZuXmlElement::ZuXmlElement(QString name) : ZuXmlNode(ZUXML_ELEMENT, std::move(name)) { flags_ |= kOwnArrays; }

ZuXmlElement::ZuXmlElement(ZuXmlStore* store, const QString* name) : ZuXmlNode(store, ZUXML_ELEMENT)
{
    data_ = name;
}

ZuXmlElement::~ZuXmlElement() { FreeLists(); }

// Searches in list order and returns the first match, or null. A missing name counts as empty.
ZuXmlAttribute* ZuXmlElement::FindAttribute(QStringView name, Qt::CaseSensitivity cs) const
{
    for (uint32_t i = 0; i < size_; ++i) {
        auto* a = static_cast<ZuXmlAttribute*>(attributes_[i]);
        const QString* n = a->NamePtr();
        if (QStringView(n ? *n : QString()).compare(name, cs) == 0) return a;
    }
    return nullptr;
}

// Adds to the end, doubling a full list: 4, 8, 16 and so on. A block list that is full at 4096
// entries is first copied to the heap by OwnArrays, then reallocated to 8192.
void ZuXmlElement::Append(List& list, ZuXmlNode* node)
{
    if (list.count == list.capacity) {
        // A long list grown in the blocks would leave every smaller copy of
        // it behind there: from this length on it goes to the heap, where it
        // grows in place (the store still frees it with the element).
        if (!(flags_ & kOwnArrays) && list.capacity >= kLongList) OwnArrays();
        if (flags_ & kOwnArrays) {
            const uint32_t capacity = std::max(kFirstListCapacity, list.capacity * 2);
            void* grown = std::realloc(list.items, capacity * sizeof(ZuXmlNode*));
            if (!grown) throw std::bad_alloc();
            list.items = static_cast<ZuXmlNode**>(grown);
            list.capacity = capacity;
        } else {
            store_->Grow(list.items, list.count, list.capacity);
        }
    }
    list.items[list.count++] = node;
}

// Moves both lists to the heap together, since one flag speaks for both. The old arrays stay
// unused in the blocks until these are rewound, and registering lets the store free the new ones.
void ZuXmlElement::OwnArrays()
{
    if (flags_ & kOwnArrays) return;
    if (children_.capacity != 0) {
        auto* items = static_cast<ZuXmlNode**>(std::malloc(children_.capacity * sizeof(ZuXmlNode*)));
        if (!items) throw std::bad_alloc();
        std::copy(children_.items, children_.items + children_.count, items);
        children_.items = items;
    }
    ZuXmlNode** attributes = nullptr;
    if (size_ != 0) {
        // The store cuts attribute arrays to the exact count, while AddAttribute relies on
        // AttributeRoom. Five attributes therefore get room for eight here.
        attributes = static_cast<ZuXmlNode**>(std::malloc(AttributeRoom(size_) * sizeof(ZuXmlNode*)));
        if (!attributes) throw std::bad_alloc();
        std::copy(attributes_, attributes_ + size_, attributes);
    }
    attributes_ = attributes;
    flags_ |= kOwnArrays;
    Register();
}

void ZuXmlElement::AddChild(ZuXmlNode* child)
{
    child->SetParent(this);
    // Changes from outside keep their lists on the heap, so that the store
    // can give back the room of a subtree without touching them.
    if (store_) OwnArrays();
    Append(children_, child);
}

void ZuXmlElement::AddAttribute(ZuXmlAttribute* attribute)
{
    attribute->SetParent(this);
    if (store_) OwnArrays();
    // Lists of their own have room for AttributeRoom(count): full at 0, 4, 8, 16, ...
    if (size_ == AttributeRoom(size_)) {
        // The fifth attribute finds size_ 4 equal to AttributeRoom(4) and gets room for
        // AttributeRoom(5), which is 8; the sixth to eighth need no call.
        void* grown = std::realloc(attributes_, AttributeRoom(size_ + 1) * sizeof(ZuXmlNode*));
        if (!grown) throw std::bad_alloc();
        attributes_ = static_cast<ZuXmlNode**>(grown);
    }
    attributes_[size_++] = attribute;
}

// Empties both lists but keeps the child array and its capacity for reuse. Nodes from the store
// are merely dropped; their room comes back with a rewind.
void ZuXmlElement::DeleteContents()
{
    for (uint32_t i = 0; i < children_.count; ++i) Release(children_.items[i]);
    children_.count = 0;
    for (uint32_t i = 0; i < size_; ++i) Release(attributes_[i]);
    size_ = 0;
}

void ZuXmlElement::FreeLists()
{
    DeleteContents();
    if (flags_ & kOwnArrays) {
        std::free(children_.items);
        std::free(attributes_);
    }
    // The pointers are reset because the destructor or FreeOwnParts may come here again, and
    // freeing null does nothing.
    children_ = List();
    attributes_ = nullptr;
}

// ---------------------------------------------------------------------------
// Store

// Seeded per process, so that no document can be made to collide on purpose.
ZuXmlStore::ZuXmlStore() : seed_(qGlobalQHashSeed()) {}

ZuXmlStore::~ZuXmlStore()
{
    // Clear keeps the first block for reuse, so the loop after it still has blocks to free.
    Clear();
    for (const Block& b : blocks_) FreeBlock(b.data, b.size);
}

// The quick path is a comparison and an addition. limit_ is the end of the prepared part of the
// current block, not of the block, so reaching it may only mean that more pages must be made
// ready.
void* ZuXmlStore::Allocate(size_t bytes)
{
    if (bytes == 0) bytes = 1;  // every call gets room of its own
    bytes = RoundUp(bytes);
    if (used_ + bytes <= limit_) {
        void* p = blocks_[current_].data + used_;
        used_ += bytes;
        return p;
    }
    return AllocateSlow(bytes);
}

// Prepares the current block up to at least end, in whole steps and never past the block: an end
// of 70000 prepares up to 131072.
void ZuXmlStore::Ready(size_t end)
{
    Block& b = blocks_[current_];
    if (end > b.ready) {
        const size_t to = std::min(b.size, (end + kPrepareStep - 1) / kPrepareStep * kPrepareStep);
        LargeBlock::Prepare(b.data + b.ready, to - b.ready);
        b.ready = to;
    }
    limit_ = b.ready;
}

void* ZuXmlStore::AllocateSlow(size_t bytes)
{
    // The block itself still has room; only its prepared part was used up.
    if (!blocks_.empty() && used_ + bytes <= blocks_[current_].size) {
        Ready(used_ + bytes);
        void* p = blocks_[current_].data + used_;
        used_ += bytes;
        return p;
    }
    // Blocks after the current one are free: take the next one that fits,
    // else make one there.
    const size_t next = blocks_.empty() ? 0 : current_ + 1;
    size_t found = blocks_.size();
    for (size_t i = next; i < blocks_.size() && found == blocks_.size(); ++i)
        if (blocks_[i].size >= bytes) found = i;
    if (found < blocks_.size()) {
        // The chosen block must directly follow the current one, as Holds and Rewind take block
        // order for allocation order. Only free blocks trade places, so block numbers kept in a
        // Mark stay valid.
        if (found != next) std::swap(blocks_[found], blocks_[next]);
    } else {
        const size_t last = blocks_.empty() ? 0 : blocks_.back().size;
        // After a 64 KB block a small request gets 128 KB. A request of 5 MB gets a block of just
        // that size.
        const size_t size = std::max(bytes, std::min(kLargestBlock, std::max(kFirstBlock, last * 2)));
        bool fresh = true;
        char* data = static_cast<char*>(NewBlock(size, &fresh));
        // Heap blocks and kept ones are filled already, or come a page at a time as ever.
        const size_t ready = fresh && IsMapped(size) ? 0 : size;
        blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(next), Block{data, size, ready});
    }
    current_ = next;
    used_ = 0;
    Ready(bytes);
    used_ = bytes;
    return blocks_[next].data;
}

// Tells whether p lies in room handed out since the mark: from its offset in its own block,
// through the blocks between, up to used_ in the current one.
bool ZuXmlStore::Holds(const void* p, const Mark& from) const
{
    const char* c = static_cast<const char*>(p);
    for (size_t b = from.block; b <= current_ && b < blocks_.size(); ++b) {
        const char* lo = blocks_[b].data + (b == from.block ? from.used : 0);
        const char* hi = blocks_[b].data + (b == current_ ? used_ : blocks_[b].size);
        if (c >= lo && c < hi) return true;
    }
    return false;
}

// Gives back all that was allocated since the mark. The registered nodes have to be dealt with
// first, because Holds still needs the old current_ and used_. Later blocks are kept and count as
// free; shared names stay too.
void ZuXmlStore::Rewind(const Mark& mark)
{
    if (registered_.size() > mark.registered) {
        // Nodes changed from outside since the mark: those made since then go
        // with their heap parts; older ones stay listed.
        size_t keep = mark.registered;
        for (size_t i = mark.registered; i < registered_.size(); ++i) {
            ZuXmlNode* node = registered_[i];
            if (Holds(node, mark))
                node->FreeOwnParts();
            else
                registered_[keep++] = node;
        }
        registered_.resize(keep);
    }
    // These strings were built inside the blocks, so their destructors are called by hand before
    // the room is reused.
    for (size_t i = mark.names; i < localNames_.size(); ++i) localNames_[i]->~QString();
    localNames_.resize(std::min(mark.names, localNames_.size()));
    current_ = mark.block;
    used_ = mark.used;
    limit_ = blocks_.empty() ? 0 : blocks_[current_].ready;
}

void ZuXmlStore::Clear()
{
    // Must come before any block is freed: emptying a list reads the flags of its children, which
    // may sit in those blocks.
    for (ZuXmlNode* node : registered_) node->FreeOwnParts();
    registered_.clear();
    for (QString* name : localNames_) name->~QString();
    localNames_.clear();
    // Nothing left points into the held bytes.
    held_ = QByteArray();
    // The first block serves the next parse; the rest goes back.
    for (size_t i = 1; i < blocks_.size(); ++i) FreeBlock(blocks_[i].data, blocks_[i].size);
    if (blocks_.size() > 1) blocks_.erase(blocks_.begin() + 1, blocks_.end());
    current_ = 0;
    used_ = 0;
    limit_ = blocks_.empty() ? 0 : blocks_[0].ready;
}

size_t ZuXmlStore::BlockBytes() const
{
    size_t total = 0;
    for (const Block& b : blocks_) total += b.size;
    return total;
}

size_t ZuXmlStore::MappedBytes() const
{
    size_t total = 0;
    for (const Block& b : blocks_)
        if (IsMapped(b.size)) total += b.size;
    return total;
}

// Its destructor is not run by the store, so whatever later gives the element heap memory must
// register it.
ZuXmlElement* ZuXmlStore::NewElement(const QString* name)
{
    return new (Allocate(sizeof(ZuXmlElement))) ZuXmlElement(this, name);
}

ZuXmlAttribute* ZuXmlStore::NewAttribute(const QString* name)
{
    return new (Allocate(sizeof(ZuXmlAttribute))) ZuXmlAttribute(this, name);
}

// Copies the text into the blocks, one byte per character if it fits Latin-1, else two, and
// reports which in *wide. Empty text gives null and takes no room.
const void* ZuXmlStore::StoreText(QStringView text, bool* wide)
{
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const auto n = static_cast<size_t>(text.size());
    *wide = false;
    if (n == 0) return nullptr;
    if (FitsLatin1(p, n)) {
        char* out = static_cast<char*>(Allocate(n));
        NarrowCopy(out, p, n);
        return out;
    }
    *wide = true;
    void* out = Allocate(n * 2);
    std::memcpy(out, p, n * 2);
    return out;
}

ZuXmlNode* ZuXmlStore::NewText(int kind, QStringView text)
{
    auto* node = new (Allocate(sizeof(ZuXmlNode))) ZuXmlNode(this, kind);
    bool wide = false;
    node->data_ = StoreText(text, &wide);
    node->size_ = static_cast<uint32_t>(text.size());
    if (wide) node->flags_ |= ZuXmlNode::kWide;
    return node;
}

// For values without heap text: the flags are overwritten and nothing is freed.
void ZuXmlStore::SetValue(ZuXmlAttribute* attribute, QStringView text)
{
    bool wide = false;
    attribute->value_ = StoreText(text, &wide);
    attribute->size_ = static_cast<uint32_t>(text.size());
    attribute->valueFlags_ = wide ? ZuXmlNode::kWide : 0;
    attribute->type_ = ZuXmlAttribute::kString;
}

// Points at the caller's Latin-1 bytes without copying, so these must stay in place as long as the
// node is used. With rawLines their line ends are converted when the text is read.
ZuXmlNode* ZuXmlStore::NewTextAt(int kind, const char* latin1, size_t n, bool rawLines)
{
    auto* node = new (Allocate(sizeof(ZuXmlNode))) ZuXmlNode(this, kind);
    node->data_ = n ? latin1 : nullptr;
    node->size_ = static_cast<uint32_t>(n);
    if (rawLines) node->flags_ |= ZuXmlNode::kRawLines;
    return node;
}

void ZuXmlStore::SetValueAt(ZuXmlAttribute* attribute, const char* latin1, size_t n, bool rawLines)
{
    attribute->value_ = n ? latin1 : nullptr;
    attribute->size_ = static_cast<uint32_t>(n);
    attribute->valueFlags_ = rawLines ? ZuXmlNode::kRawLines : 0;
    attribute->type_ = ZuXmlAttribute::kString;
}

// Copies the pointers into an array of the exact size in the blocks and makes the element their
// parent. It replaces the list without freeing it, so it is for elements whose arrays are not on
// the heap.
void ZuXmlStore::SetAttributes(ZuXmlElement* element, ZuXmlNode* const* attributes, size_t count)
{
    if (count == 0) return;
    auto* items = static_cast<ZuXmlNode**>(Allocate(count * sizeof(ZuXmlNode*)));
    for (size_t i = 0; i < count; ++i) {
        items[i] = attributes[i];
        items[i]->parent_ = element;
    }
    element->attributes_ = items;
    element->size_ = static_cast<uint32_t>(count);
}

// Unlike AddChild, leaves the list in the blocks, where Append can grow it through Grow.
void ZuXmlStore::AppendChild(ZuXmlElement* element, ZuXmlNode* child)
{
    child->parent_ = element;
    element->Append(element->children_, child);
}

void ZuXmlStore::Grow(ZuXmlNode**& items, uint32_t count, uint32_t& capacity)
{
    const uint32_t grown = std::max(kFirstListCapacity, capacity * 2);
    char* top = blocks_.empty() ? nullptr : blocks_[current_].data + used_;
    // Going from 4 to 8 entries takes 32 more bytes with 8-byte pointers. If the list ends exactly
    // at the top of the used room, moving the top is all it takes.
    const size_t extra = (grown - capacity) * sizeof(ZuXmlNode*);
    // The list is the last thing made: it grows where it is.
    if (items && reinterpret_cast<char*>(items + capacity) == top &&
        used_ + extra <= blocks_[current_].size) {
        if (used_ + extra > limit_) Ready(used_ + extra);
        used_ += extra;
        capacity = grown;
        return;
    }
    // Something was allocated after the list, or the block is full: the list is copied and its old
    // room stays behind until a rewind.
    auto* moved = static_cast<ZuXmlNode**>(Allocate(grown * sizeof(ZuXmlNode*)));
    if (count) std::memcpy(moved, items, count * sizeof(ZuXmlNode*));
    items = moved;
    capacity = grown;
}

// Always yields a name: a shared one, or once the shared table is full, a local one in the blocks
// that goes with the next rewind past it. Local names are not looked up again, so equal ones may
// exist twice.
const QString* ZuXmlStore::Intern(QStringView name)
{
    if (const QString* shared = Shared(name)) return shared;
    auto* local = new (Allocate(sizeof(QString))) QString(name.toString());
    localNames_.push_back(local);
    return local;
}

// Finds or adds a name in a hash table with linear probing. A slot holds the name's index plus
// one, and 0 means empty. Nodes keep the returned pointers, so entries of names_ must not move
// when it grows.
const QString* ZuXmlStore::Shared(QStringView name)
{
    if (nameSlots_.empty()) nameSlots_.assign(256, 0);
    // The table size is a power of two, 256 at first, so masking replaces a division.
    size_t mask = nameSlots_.size() - 1;
    size_t slot = qHash(name, seed_) & mask;
    for (;;) {
        const uint32_t index = nameSlots_[slot];
        if (index == 0) break;
        if (names_[index - 1] == name) return &names_[index - 1];
        slot = (slot + 1) & mask;
    }
    // Checked only after the search, so names already shared are still found when the table takes
    // no more.
    if (nameCount_ >= kSharedNames) return nullptr;
    names_.emplace_back(name.toString());
    ++nameCount_;
    nameSlots_[slot] = static_cast<uint32_t>(names_.size());
    // The 129th name makes 258 > 256 and doubles the table to 512. The free half also ensures that
    // a search for an unknown name ends at an empty slot.
    if (nameCount_ * 2 > nameSlots_.size()) {
        // Keep the table at most half full.
        std::vector<uint32_t> table(nameSlots_.size() * 2, 0);
        mask = table.size() - 1;
        for (size_t i = 0; i < names_.size(); ++i) {
            size_t s = qHash(QStringView(names_[i]), seed_) & mask;
            while (table[s]) s = (s + 1) & mask;
            table[s] = static_cast<uint32_t>(i + 1);
        }
        nameSlots_.swap(table);
    }
    return &names_.back();
}

namespace {

char16_t WordUnit(QChar c) { return c.unicode(); }
char16_t WordUnit(QLatin1Char c) { return c.unicode(); }

// Compares without regard to case, handling ASCII itself and leaving the rest to Qt.
template <typename Word>
bool SameNameOf(QStringView name, Word word)
{
    // Folding keeps a name's length (a pair of surrogates folds to a pair),
    // so a name of another length is told apart before the comparison.
    if (name.size() != word.size()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t a = name[i].unicode(), b = WordUnit(word[i]);
        if (a == b) continue;
        // A character outside ASCII can fold to an ASCII letter, as the Kelvin sign U+212A does to
        // k, so one such unit sends the whole name to the full comparison.
        if (a >= 0x80 || b >= 0x80) return name.compare(word, Qt::CaseInsensitive) == 0;
        const auto folded = static_cast<char16_t>(a | 0x20);
        // Setting bit 0x20 turns A into a, but also [ into {. The range check keeps such pairs of
        // signs apart.
        if (folded != (b | 0x20) || folded < u'a' || folded > u'z') return false;
    }
    return true;
}

}  // namespace

namespace ZuXml {

bool SameName(QStringView name, QStringView word) { return SameNameOf(name, word); }
bool SameName(QStringView name, QLatin1StringView word) { return SameNameOf(name, word); }

}  // namespace ZuXml
