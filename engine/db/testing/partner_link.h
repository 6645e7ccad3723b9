#pragma once
// A database whose first field links a partner table: its key column
// "Code", the column shown "Name".

#include <QtCore/QString>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"

namespace DbTesting {

// Links field 0 of `db` to `partners` (named "Partners") and builds the
// lookup.
inline void LinkPartners(QemDb& db, QemDb& partners)
{
    QemDbField& f = *db.GetField(0);
    f.link.Status = 1;
    SetSlotText(f.link.DbName, QStringLiteral("Partners"));
    SetSlotText(f.link.KeyField, QStringLiteral("Code"));
    SetSlotText(f.link.MapField, QStringLiteral("Name"));
    db.LinkField(&partners, 0);
}

}  // namespace DbTesting
