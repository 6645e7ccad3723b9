// A database named by a link text, searched among every live database of
// the process: the stand-alone ones in the projects' database trees and
// those owned by vector layers. Fixed match modes, the first hit wins.

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/project/qem_mgr.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_str_token.h"

namespace {

// SystemEnvMgr/DbLinkSearchEx, read once for the life of the process.
int32_t SearchSetting()
{
    static const int32_t value =
        ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("DbLinkSearchEx"), 1);
    return value;
}

bool Equal(const QString& a, const QString& b, bool exact)
{
    return ZuStr::Compare(a, b, exact ? ZuStr::kOrdinal : ZuStr::kOrdinal | ZuStr::kIgnoreCase) == 0;
}

bool Contains(const QString& title, const QString& leaf, bool exact)
{
    if (exact) return title.contains(leaf, Qt::CaseSensitive);
    // An empty pattern is never found when case is ignored.
    if (leaf.isEmpty()) return false;
    const QString t = title;
    const QString l = leaf;
    return ZuStr::FindNoCase(reinterpret_cast<const char16_t*>(t.utf16()),
                             reinterpret_cast<const char16_t*>(l.utf16())) != nullptr;
}

}  // namespace

QemDb* QemProjectFindDbByNameMode(int mode, const QString& name, int32_t excludedId)
{
    const bool exact = (SearchSetting() & 2) != 0;
    const qsizetype cut = name.lastIndexOf(QLatin1Char('\\'));
    const QString leaf = cut < 0 ? name : name.mid(cut + 1);
    const bool hasSep = cut >= 0;
    const bool rooted = name.startsWith(QLatin1Char('\\'));

    std::vector<QemDb*> all;
    QemDb::GetAll(all);
    for (QemDb* db : all) {
        if (db->GetId() == excludedId) continue;
        const QString title = db->GetTitle();
        if (!Contains(title, leaf, exact)) continue;
        if (QemDbOwnerLayer* owner = db->GetParent()) {
            if (mode != 2 && mode != 4 && mode != 6) continue;
            auto* layer = dynamic_cast<QemLayer*>(owner->GetOwnerObject());
            if (!layer || !QemLayer::IsAlive(layer)) continue;
            QemMgr* project = layer->GetProject();
            if (!project) continue;
            bool hit = false;
            if (mode == 2 && rooted) {
                const QString tail = QLatin1Char('\\') + title;
                hit = Equal(name, project->GetLayerFolder()->GetObjectPath(layer->GetId()) + tail, exact) ||
                      Equal(name, QLatin1Char('\\') + layer->GetTitle() + tail, exact);
            } else if (mode == 4 && !rooted) {
                hit = Equal(name, title, exact);
            } else if (mode == 6 && !rooted && hasSep) {
                hit = Equal(leaf, title, exact);
            }
            if (hit) return db;
        } else {
            if (mode != 1 && mode != 3 && mode != 5) continue;
            bool hit = false;
            if (mode == 1 && rooted) {
                QemMgr* project = db->GetProject();
                hit = project && Equal(name, project->GetDbFolder()->GetObjectPath(db->GetId()), exact);
            } else if (mode == 3) {
                hit = Equal(rooted ? name.mid(1) : name, title, exact);
            } else if (mode == 5 && hasSep) {
                hit = Equal(leaf, title, exact);
            }
            if (hit) return db;
        }
    }
    return nullptr;
}

QString GetCreditText(const QemBase* object)
{
    if (!object) return QString();
    QString text;
    if (object->GetNamedText(QStringLiteral("Credit"), text) && !text.isEmpty()) return text;
    const QString none;
    return object->GetKeyPair(QStringLiteral("Credit"), &none);
}
