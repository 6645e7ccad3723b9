#pragma once
// Test doubles of the layer that owns a database and of the project that
// holds it: elements are plain lists, unions a map of member lists.

#include <map>
#include <vector>

#include "engine/base/qem_base.h"
#include "engine/db/qem_db.h"

class FakeDbLayer : public QemBase, public QemDbOwnerLayer {
public:
    QemBase* GetOwnerObject() override { return this; }
    int32_t GetElmCount(int32_t kind, int32_t used) const override
    {
        auto it = elements.find(kind);
        if (it == elements.end()) return 0;
        if (used) return static_cast<int32_t>(it->second.size());
        int32_t live = 0;
        for (bool b : it->second) live += b ? 1 : 0;
        return live;
    }
    bool IsLiveElm(int32_t kind, int32_t index, int32_t /*options*/) const override
    {
        auto it = elements.find(kind);
        return it != elements.end() && index >= 1 && index <= static_cast<int32_t>(it->second.size()) &&
               it->second[static_cast<size_t>(index - 1)];
    }
    int32_t ListLiveVec(int32_t kind, std::vector<int32_t>& list) const override
    {
        list.clear();
        for (int32_t i = 1; i <= GetElmCount(kind, 1); ++i)
            if (IsLiveElm(kind, i, 0)) list.push_back(i);
        return static_cast<int32_t>(list.size());
    }
    int SetElmTimeOf(int32_t kind, int32_t index, int64_t time) override
    {
        stamps.push_back({kind, index, time});
        return 1;
    }
    int32_t FindUnionOf(int32_t memberKind, int32_t element, int32_t* isPilot) const override
    {
        for (const auto& [key, members] : unions) {
            if (key.first != memberKind) continue;
            for (size_t k = 0; k < members.size(); ++k)
                if (members[k] == element) {
                    if (isPilot) *isPilot = k == 0 ? 1 : 0;
                    return key.second;
                }
        }
        return 0;
    }
    int32_t GetUnionMembers(int32_t memberKind, int32_t unionIndex, std::vector<int32_t>& list) const override
    {
        auto it = unions.find({memberKind, unionIndex});
        if (it == unions.end()) return 0;
        list.insert(list.end(), it->second.begin(), it->second.end());
        return static_cast<int32_t>(list.size());
    }
    bool IsLinked() const override { return linked; }
    int32_t GetLinkRecordWord() const override { return linkWord; }

    struct Stamp {
        int32_t kind, index;
        int64_t time;
    };
    std::map<int32_t, std::vector<bool>> elements;                       // kind -> live flags of 1..n
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> unions;  // (kind, union) -> pilot first
    std::vector<Stamp> stamps;
    bool linked = false;
    int32_t linkWord = 0;
};

class FakeDbProject : public QemBase, public QemDbProject {
public:
    QemDb* FindDb(const QString& pathOrTitle) override
    {
        auto it = byPath.find(pathOrTitle);
        return it != byPath.end() ? it->second : FindDbByTitle(pathOrTitle);
    }
    QemDb* FindDbByTitle(const QString& title) override
    {
        for (QemDb* db : databases)
            if (db->GetTitle() == title) return db;
        return nullptr;
    }
    std::map<QString, QemDb*> byPath;
    std::vector<QemDb*> databases;
};
