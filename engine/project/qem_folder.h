#pragma once
// A folder of a project's tree: a titled node with its own ordered items of
// one engine class and its ordered child folders. Items are addressed by a
// depth-first position (own items first, then each child's whole subtree;
// folders are never counted), by object id or by title and folder path.
// Walks take a depth: 0 this folder only, n that many levels below, 9999
// the whole tree, -1 (where allowed) the folder's own flag only.
//
// Items are plain pointers: a folder that owns its items deletes them with
// itself; one that does not leaves them to whoever else holds them. Child
// folders and the folder object are always owned.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

#include <QtCore/QString>

#include "engine/base/qem_bytes.h"
#include "engine/project/qem_project_records.h"
#include "util/core/zu_file_base.h"
#include "util/core/zu_path.h"
#include "util/core/zu_str_codepage.h"

class QemBase;

// The object a new folder of class T holds for itself; specialised where
// the class cannot simply be made (a whole project, an interface).
template <class T>
struct QemFolderObjectMaker {
    static std::unique_ptr<T> Make()
    {
        if constexpr (std::is_default_constructible_v<T>)
            return std::make_unique<T>();
        else
            return nullptr;
    }
};

template <class T>
class QemFolder {
public:
    static constexpr int kWholeTree = 9999;

    // Flags bit 0: no folder object.
    explicit QemFolder(int flags = 0) : id_(++counter_)
    {
        if (!(flags & 1)) object_ = QemFolderObjectMaker<T>::Make();
    }
    ~QemFolder()
    {
        children_.clear();
        object_.reset();
        if (ownsItems_)
            for (T* item : items_) delete item;
    }
    QemFolder(const QemFolder&) = delete;
    QemFolder& operator=(const QemFolder&) = delete;

    // The last folder id handed out for this folder type.
    static uint32_t LastFolderId() { return counter_.load(); }

    uint32_t GetFolderId() const { return id_; }
    QString GetName() const { return title_; }
    QString GetTitle() const { return title_; }
    // Sets the folder's modified flag even when the text is unchanged.
    void SetTitle(const QString* text)
    {
        title_ = text ? *text : QString();
        modified_ = 1;
    }
    void SetTitle(const QString& text) { SetTitle(&text); }
    QemFolder* GetParent() const { return parent_; }
    T* GetFolderObject() const { return object_.get(); }
    QemBase* GetOwner() const { return owner_; }
    int GetOwnsItems() const { return ownsItems_; }
    // The flag of this folder and, while depth is above 0, of every child
    // with depth - 1.
    void SetOwnsItems(int flag, int depth)
    {
        ownsItems_ = flag;
        if (depth > 0)
            for (auto& child : children_) child->SetOwnsItems(flag, depth - 1);
    }
    const std::vector<T*>& Items() const { return items_; }
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    // Child folders, with theirs down to `depth` more levels.
    int CountFolders(int depth) const
    {
        int n = GetChildCount();
        if (depth > 0)
            for (const auto& child : children_) n += child->CountFolders(depth - 1);
        return n;
    }

    // Stores the project and hands it to every item at every depth; the
    // folder object keeps its own owner.
    void SetOwner(QemBase* project)
    {
        owner_ = project;
        for (T* item : items_) item->SetProject(project);
        for (auto& child : children_) child->SetOwner(project);
    }

    int GetCount(int depth) const
    {
        int n = static_cast<int>(items_.size());
        if (depth > 0)
            for (const auto& child : children_) n += child->GetCount(depth - 1);
        return n;
    }
    T* GetFirst() const
    {
        if (!items_.empty()) return items_.front();
        for (const auto& child : children_)
            if (T* item = child->GetFirst()) return item;
        return nullptr;
    }
    T* GetAtPosition(int position) const
    {
        if (position < 0) return nullptr;
        const QemFolder* folder = nullptr;
        const int index = Locate(position, folder);
        return folder ? folder->items_[static_cast<size_t>(index)] : nullptr;
    }
    T* FindById(int32_t id) const
    {
        const QemFolder* folder = FindHolder(id);
        return folder ? folder->items_[static_cast<size_t>(folder->OwnIndexOf(id))] : nullptr;
    }
    T* FindObject(int32_t id) const { return FindById(id); }
    T* GetItem(int32_t key, int byIndex) const { return byIndex ? GetAtPosition(key) : FindById(key); }
    int IndexOfId(int32_t id) const
    {
        int before = 0;
        return IndexOfIdFrom(id, before);
    }
    // Own items first (exact title, case counts), then, while depth is above
    // 0, each child with depth - 1.
    T* FindByTitle(const QString& text, int depth, bool* found = nullptr) const
    {
        T* item = FindByTitleImpl(text, depth);
        if (found) *found = item != nullptr;
        return item;
    }
    QemFolder* FindChildFolder(const QString& title, int depth) const
    {
        for (const auto& child : children_)
            if (child->title_ == title) return child.get();
        if (depth > 0)
            for (const auto& child : children_)
                if (QemFolder* f = child->FindChildFolder(title, depth - 1)) return f;
        return nullptr;
    }
    // "Sea\Depth\Contours": the item titled Contours in the child Depth of
    // the child Sea; a leading backslash changes nothing.
    T* FindByPath(const QString& path) const
    {
        if (path.isEmpty()) return nullptr;
        // A bare title (what most callers pass) names an item of this folder.
        if (!path.contains(u'\\')) return FindByTitle(path, 0);
        std::vector<QString> parts;
        ZuPath::SplitFolders(path, parts);
        size_t first = 0;
        if (!parts.empty() && parts.front() == QStringLiteral("\\")) first = 1;
        if (first >= parts.size()) return nullptr;
        const QemFolder* folder = this;
        for (size_t i = first; i + 1 < parts.size(); ++i) {
            folder = folder->FindChildFolder(parts[i], 0);
            if (!folder) return nullptr;
        }
        return folder->FindByTitle(parts.back(), 0);
    }
    QemFolder* GetChildFolder(int32_t key, int byIndex) const
    {
        if (byIndex)
            return key >= 0 && key < GetChildCount() ? children_[static_cast<size_t>(key)].get() : nullptr;
        if (id_ == static_cast<uint32_t>(key)) return const_cast<QemFolder*>(this);
        for (const auto& child : children_)
            if (child->id_ == static_cast<uint32_t>(key)) return child.get();
        for (const auto& child : children_)
            if (QemFolder* f = child->GetChildFolder(key, 0)) return f;
        return nullptr;
    }
    QemFolder* FindFolderById(uint32_t id) const
    {
        if (id_ == id) return const_cast<QemFolder*>(this);
        if (QemFolder* f = GetChildFolder(static_cast<int32_t>(id), 0)) return f;
        for (const auto& child : children_)
            if (QemFolder* f = child->FindFolderById(id)) return f;
        return nullptr;
    }
    // The folder (this one or below) whose own items hold the object.
    QemFolder* FindObjectFolder(int32_t id) const { return const_cast<QemFolder*>(FindHolder(id)); }

    // "\" for a root; else the parent's path, the name and "\".
    QString GetPath() const
    {
        if (!parent_) return QStringLiteral("\\");
        return parent_->GetPath() + title_ + QLatin1Char('\\');
    }
    // The holding folder's path and the object's title; empty when no
    // folder of the tree holds it.
    QString GetObjectPath(int32_t id) const
    {
        const QemFolder* folder = FindHolder(id);
        if (!folder) return QString();
        return folder->GetPath() + folder->items_[static_cast<size_t>(folder->OwnIndexOf(id))]->GetTitle();
    }

    // 0 for null or an id already held anywhere in the tree (the caller
    // keeps the item); else appended, given the owner, the folder marked.
    int Add(T* item)
    {
        if (!item || Root()->FindById(item->GetId())) return 0;
        items_.push_back(item);
        item->SetProject(owner_);
        modified_ = 1;
        return 1;
    }
    // Takes the child (null: a new folder with a folder object). 0, the
    // caller keeping the child, when its folder id is already in the tree.
    uint32_t AddFolder(QemFolder* child)
    {
        std::unique_ptr<QemFolder> made;
        if (!child) {
            made = std::make_unique<QemFolder>(0);
            child = made.get();
        } else if (Root()->FindFolderById(child->id_)) {
            return 0;
        }
        made.release();
        child->ownsItems_ = ownsItems_;
        child->parent_ = this;
        child->SetOwner(owner_);
        children_.emplace_back(child);
        modified_ = 1;
        return child->id_;
    }
    // Takes a child folder back out of the tree (the caller owns it then).
    std::unique_ptr<QemFolder> DetachFolder(QemFolder* child)
    {
        for (auto it = children_.begin(); it != children_.end(); ++it) {
            if (it->get() != child) continue;
            std::unique_ptr<QemFolder> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            modified_ = 1;
            return out;
        }
        return nullptr;
    }

    int Remove(int32_t key, int byIndex, int deleteItem)
    {
        return byIndex ? RemoveAt(key, deleteItem) : RemoveById(key, deleteItem);
    }
    int RemoveById(int32_t id, int deleteItem)
    {
        QemFolder* folder = FindObjectFolder(id);
        return folder ? folder->RemoveOwn(folder->OwnIndexOf(id), deleteItem) : 0;
    }
    int RemoveAt(int position, int deleteItem)
    {
        if (position < 0) return 0;
        const QemFolder* folder = nullptr;
        const int index = Locate(position, folder);
        return folder ? const_cast<QemFolder*>(folder)->RemoveOwn(index, deleteItem) : 0;
    }

    // Appends every item in depth-first order; answers the array's size.
    int CollectItems(std::vector<T*>& array) const
    {
        array.insert(array.end(), items_.begin(), items_.end());
        for (const auto& child : children_) child->CollectItems(array);
        return static_cast<int>(array.size());
    }

    bool IsModified(int depth) const
    {
        if (modified_) return true;
        if (depth >= 0)
            for (const T* item : items_)
                if (item->IsModified()) return true;
        if (depth > 0)
            for (const auto& child : children_)
                if (child->IsModified(depth - 1)) return true;
        return object_ && object_->IsModified();
    }
    void SetModified(int flag, int applyToItems, int depth)
    {
        modified_ = flag;
        if (flag) return;
        if (applyToItems && depth >= 0)
            for (T* item : items_) item->SetModified(false);
        if (depth > 0)
            for (auto& child : children_) child->SetModified(0, applyToItems, depth - 1);
        if (object_) object_->SetModified(false);
    }
    void ClearModified()
    {
        modified_ = 0;
        for (T* item : items_) item->ClearModified();
        for (auto& child : children_) child->ClearModified();
        if (object_) object_->ClearModified();
    }
    // The folder's own flag alone.
    int GetOwnModified() const { return modified_; }

    // ---- The two stored passes of a folder tree (project files) ----
    // Names pass: each folder's record and title, children in pre-order.
    int WriteTree(CFile* file)
    {
        QemProjectFile::FolderNames rec;
        rec.ChildCount = GetChildCount();
        rec.ItemCount = static_cast<int32_t>(items_.size());
        rec.TitleLength = static_cast<int32_t>(title_.size());
        uint8_t bytes[QemProjectFile::kRecordSize];
        QemWrite(QemProjectFile::kFolderNames, rec, bytes);
        file->Write(bytes, sizeof bytes);
        for (QChar c : title_) {
            const uint16_t u = c.unicode();
            const uint8_t le[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
            file->Write(le, 2);
        }
        for (auto& child : children_) child->WriteTree(file);
        SetModified(0, 0, kWholeTree);
        return 1;
    }
    // The id of the item at a depth-first position (a folder's own items
    // before those of its child folders), or 0.
    int32_t GetIdAtPosition(int position) const
    {
        if (position < 0) return 0;
        if (position < static_cast<int>(items_.size())) return items_[static_cast<size_t>(position)]->GetId();
        position -= static_cast<int>(items_.size());
        for (const auto& child : children_) {
            if (const int32_t id = child->GetIdAtPosition(position)) return id;
            position -= child->GetCount(kWholeTree);
            if (position < 0) return 0;
        }
        return 0;
    }
    // Reads a names pass into this folder, taking its items from the front
    // of `items` (a null uses up a place). Counts and title lengths that do
    // not fit the bytes left, and trees deeper than kMaxTreeDepth, stop the
    // folder concerned. 0 when this folder's record cannot be read.
    int ReadTree(CFile* file, std::deque<T*>& items) { return ReadTreeAt(file, items, 0); }
    // The one-pass tree of version-5 files: a 256-byte record per folder
    // {256, child count, item count, ANSI title[244]}, depth first, taking
    // the items from the front of `items` (a null uses up a place). 0 when
    // this folder's record cannot be read; a child's failure leaves it empty
    // and its siblings are read after it.
    int ReadTreeV5(CFile* file, std::deque<T*>& items) { return ReadTreeV5At(file, items, 0); }
    // Extras pass: each folder's record, its own object's binary form and a
    // table of offsets (from the record) of the children's records.
    int WriteExtras(CFile* file)
    {
        const uint64_t at = file->GetPosition();
        QemProjectFile::FolderExtras rec;
        rec.ChildCount = GetChildCount();
        uint8_t bytes[QemProjectFile::kRecordSize];
        QemWrite(QemProjectFile::kFolderExtras, rec, bytes);
        file->Write(bytes, sizeof bytes);
        if (object_) object_->WriteBinary(file, nullptr, nullptr);
        if (!children_.empty()) {
            const uint64_t tableAt = file->GetPosition();
            std::vector<uint8_t> table(children_.size() * 4, 0);
            file->Write(table.data(), static_cast<unsigned>(table.size()));
            for (size_t i = 0; i < children_.size(); ++i) {
                const uint64_t childAt = file->GetPosition();
                QemBytes::PutI32(&table[i * 4], static_cast<int32_t>(childAt - at));
                children_[i]->WriteExtras(file);
            }
            const uint64_t end = file->GetPosition();
            file->Seek(static_cast<int64_t>(tableAt), CFile::begin);
            file->Write(table.data(), static_cast<unsigned>(table.size()));
            file->Seek(static_cast<int64_t>(end), CFile::begin);
        }
        SetModified(0, 0, kWholeTree);
        return 1;
    }
    // Reads an extras pass into the folders already built; children are
    // read only when the record's count matches the folder's.
    int ReadExtras(CFile* file) { return ReadExtrasAt(file, 0); }

    // Deeper trees than this are not read from files.
    static constexpr int kMaxTreeDepth = 256;
    // Empty folders a version-5 record may claim beyond the end of its file.
    static constexpr int kMaxEmptyChildrenV5 = 256;

private:
    int ReadTreeAt(CFile* file, std::deque<T*>& items, int depth)
    {
        uint8_t bytes[QemProjectFile::kRecordSize];
        if (depth > kMaxTreeDepth || file->Read(bytes, sizeof bytes) != sizeof bytes) return 0;
        QemProjectFile::FolderNames rec;
        QemRead(QemProjectFile::kFolderNames, bytes, rec);
        if (rec.Size != QemProjectFile::kRecordSize) return 0;
        const uint64_t pos = file->GetPosition();
        const uint64_t length = file->GetLength();
        const uint64_t left = length > pos ? length - pos : 0;
        if (rec.TitleLength < 0 || static_cast<uint64_t>(rec.TitleLength) * 2 > left) return 0;
        if (rec.TitleLength > 0) {
            std::vector<uint8_t> raw(static_cast<size_t>(rec.TitleLength) * 2);
            if (file->Read(raw.data(), static_cast<unsigned>(raw.size())) != raw.size()) return 0;
            QString text(rec.TitleLength, Qt::Uninitialized);
            for (int32_t i = 0; i < rec.TitleLength; ++i)
                text[i] = QChar(QemBytes::GetU16(&raw[static_cast<size_t>(i) * 2]));
            title_ = text;
        }
        for (int32_t i = 0; i < rec.ItemCount && !items.empty(); ++i) {
            T* item = items.front();
            items.pop_front();
            if (item) Add(item);
        }
        // Every child needs at least its record in the bytes left.
        const uint64_t after = file->GetPosition();
        const uint64_t room = length > after ? (length - after) / QemProjectFile::kRecordSize : 0;
        const int32_t children =
            rec.ChildCount < 0
                ? 0
                : static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(rec.ChildCount), room));
        for (int32_t i = 0; i < children; ++i) {
            auto* child = new QemFolder(0);
            AddFolder(child);
            child->ReadTreeAt(file, items, depth + 1);
        }
        SetModified(0, 0, kWholeTree);
        return 1;
    }
    int ReadTreeV5At(CFile* file, std::deque<T*>& items, int depth)
    {
        constexpr int kRecord = 256;
        uint8_t bytes[kRecord];
        if (depth > kMaxTreeDepth || file->Read(bytes, sizeof bytes) != sizeof bytes) return 0;
        if (QemBytes::GetI32(bytes) != kRecord) return 0;
        const int32_t children = QemBytes::GetI32(bytes + 4);
        const int32_t count = QemBytes::GetI32(bytes + 8);
        char title[kRecord - 12 + 1] = {};
        std::memcpy(title, bytes + 12, kRecord - 12);
        title_ = ZuStr::AnsiToCString(title);
        for (int32_t i = 0; i < count && !items.empty(); ++i) {
            T* item = items.front();
            items.pop_front();
            if (item) Add(item);
        }
        // A child whose record cannot be read stays, empty, and its siblings
        // read on from where it left the file. Past the end of the file only
        // empty folders remain; a damaged count makes no more than
        // kMaxEmptyChildrenV5 of them.
        int32_t empty = 0;
        for (int32_t i = 0; i < children; ++i) {
            const bool atEnd = file->GetPosition() >= file->GetLength();
            if (atEnd && ++empty > kMaxEmptyChildrenV5) break;
            auto* child = new QemFolder(0);
            AddFolder(child);
            child->ReadTreeV5At(file, items, depth + 1);
        }
        SetModified(0, 0, kWholeTree);
        return 1;
    }
    int ReadExtrasAt(CFile* file, int depth)
    {
        const uint64_t at = file->GetPosition();
        uint8_t bytes[QemProjectFile::kRecordSize];
        if (depth > kMaxTreeDepth || file->Read(bytes, sizeof bytes) != sizeof bytes) return 0;
        QemProjectFile::FolderExtras rec;
        QemRead(QemProjectFile::kFolderExtras, bytes, rec);
        if (rec.Size != QemProjectFile::kRecordSize) return 0;
        if (object_) object_->ReadBinary(file, nullptr, nullptr);
        if (rec.ChildCount > 0 && rec.ChildCount == GetChildCount()) {
            std::vector<uint8_t> table(children_.size() * 4);
            if (file->Read(table.data(), static_cast<unsigned>(table.size())) == table.size()) {
                const uint64_t length = file->GetLength();
                for (size_t i = 0; i < children_.size(); ++i) {
                    const int64_t offset = QemBytes::GetI32(&table[i * 4]);
                    // A child's record lies after its parent's.
                    if (offset < QemProjectFile::kRecordSize || at + static_cast<uint64_t>(offset) >= length)
                        continue;
                    file->Seek(static_cast<int64_t>(at) + offset, CFile::begin);
                    children_[i]->ReadExtrasAt(file, depth + 1);
                }
            }
        }
        SetModified(0, 0, kWholeTree);
        return 1;
    }

    const QemFolder* Root() const
    {
        const QemFolder* f = this;
        while (f->parent_) f = f->parent_;
        return f;
    }
    QemFolder* Root() { return const_cast<QemFolder*>(static_cast<const QemFolder*>(this)->Root()); }
    int OwnIndexOf(int32_t id) const
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->GetId() == id) return static_cast<int>(i);
        return -1;
    }
    const QemFolder* FindHolder(int32_t id) const
    {
        if (OwnIndexOf(id) >= 0) return this;
        for (const auto& child : children_)
            if (const QemFolder* f = child->FindHolder(id)) return f;
        return nullptr;
    }
    // The folder and own index of a depth-first position, in one walk;
    // `folder` stays null beyond the tree. `position` counts down.
    int Locate(int& position, const QemFolder*& folder) const
    {
        const int own = static_cast<int>(items_.size());
        if (position < own) {
            folder = this;
            return position;
        }
        position -= own;
        for (const auto& child : children_) {
            const int index = child->Locate(position, folder);
            if (folder) return index;
        }
        return -1;
    }
    int IndexOfIdFrom(int32_t id, int& before) const
    {
        const int own = OwnIndexOf(id);
        if (own >= 0) return before + own;
        before += static_cast<int>(items_.size());
        for (const auto& child : children_) {
            const int index = child->IndexOfIdFrom(id, before);
            if (index >= 0) return index;
        }
        return -1;
    }
    T* FindByTitleImpl(const QString& text, int depth) const
    {
        for (T* item : items_)
            if (item->GetTitle() == text) return item;
        if (depth > 0)
            for (const auto& child : children_)
                if (T* item = child->FindByTitleImpl(text, depth - 1)) return item;
        return nullptr;
    }
    int RemoveOwn(int index, int deleteItem)
    {
        if (index < 0 || index >= static_cast<int>(items_.size())) return 0;
        T* item = items_[static_cast<size_t>(index)];
        items_.erase(items_.begin() + index);
        if (deleteItem) delete item;
        modified_ = 1;
        return 1;
    }

    // One id source per folder type, for the life of the process.
    static inline std::atomic<uint32_t> counter_{0};

    int ownsItems_ = 1;
    uint32_t id_;
    QString title_;
    QemFolder* parent_ = nullptr;
    int modified_ = 0;
    std::vector<T*> items_;
    std::vector<std::unique_ptr<QemFolder>> children_;
    QemBase* owner_ = nullptr;
    std::unique_ptr<T> object_;
};
